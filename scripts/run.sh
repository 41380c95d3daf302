#!/usr/bin/env bash
# Builds Quillock, installs it into build/install and starts it there through its launcher.
#   run.sh [FOLDER]   the folder holding the store (default ~/.local/share/quillock)
# The launcher, quillock-launch, creates the folder if missing, copies the background picture
# there if absent and creates an empty store "[]" only when there is none. An existing store is
# never touched.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release -DQUILLOCK_BUILD_TESTS=OFF >/dev/null
cmake --build "$root/build" -j"$(nproc)" --target quillock
cmake --install "$root/build" --prefix "$root/build/install" >/dev/null
exec "$root/build/install/bin/quillock-launch" "$@"
