#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test through CTest.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)

"$root/scripts/install-deps.sh" --test
cmake -S "$root" -B "$root/build-test" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLOCK_BUILD_TESTS=ON -DQUILLOCK_BUILD_BENCH=ON >/dev/null
cmake --build "$root/build-test" -j"$jobs"
cd "$root/build-test"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$jobs"
