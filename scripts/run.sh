#!/usr/bin/env bash
# Builds Quillock and starts it in a ready working directory.
#   run.sh [FOLDER]   the folder holding the store (default ~/.local/share/quillock)
# The folder is created if missing; the background picture is copied there if absent and
# an empty store "[]" is created only when there is none. An existing store is never touched.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
folder=${1:-${XDG_DATA_HOME:-$HOME/.local/share}/quillock}

"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release -DQUILLOCK_BUILD_TESTS=OFF >/dev/null
cmake --build "$root/build" -j"$(nproc)" --target quillock

mkdir -p "$folder"
[[ -e "$folder/window.gif" ]] || cp "$root/assets/window.gif" "$folder/window.gif"
if [[ ! -e "$folder/kernwl.ini" ]]; then
  (umask 077 && printf '[]' >"$folder/kernwl.ini")
fi
cd "$folder"
echo "Quillock works in $folder"
exec "$root/build/window/quillock"
