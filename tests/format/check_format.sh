#!/usr/bin/env bash
# Fails when a C++ source of the project is not laid out as .clang-format says, so that
# the layout cannot drift. Run from anywhere: check_format.sh <project root> [clang-format binary].
set -euo pipefail
# shellcheck source=SCRIPTDIR/../support/test_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/test_lib.sh" format
root=${1:?usage: check_format.sh <project root> [clang-format]}
formatter=${2:-clang-format}
cd "$root"
mapfile -d '' sources < <(find store window actions tests bench \( -name '*.cpp' -o -name '*.h' \) -type f -print0 | sort -z)
((${#sources[@]} > 0)) || fail "no sources found under $root"
"$formatter" --dry-run -Werror "${sources[@]}"
echo "${#sources[@]} sources laid out as .clang-format says"
