#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test:
#   1. the store reader under libFuzzer for a bounded time, then the quick validator against
#      the strict parser, each on every input (QUILLOCK_FUZZ_SECONDS and
#      QUILLOCK_FUZZ_DIFFERENTIAL_SECONDS, 60 s each by default),
#   2. the whole suite built with AddressSanitizer and UndefinedBehaviorSanitizer,
#   3. the store's tests built with ThreadSanitizer: reading a store checks it in a second
#      thread,
#   4. the whole suite as shipped, with the benchmarks built (not run).
# Any failure, sanitizer report or fuzzer crash fails the run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
fuzz_seconds=${QUILLOCK_FUZZ_SECONDS:-60}
differential_seconds=${QUILLOCK_FUZZ_DIFFERENTIAL_SECONDS:-60}

"$root/scripts/install-deps.sh" --test

echo "== fuzzing the store reader for ${fuzz_seconds} s"
CXX=clang++ cmake -S "$root" -B "$root/build-fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLOCK_BUILD_FUZZ=ON -DQUILLOCK_BUILD_TESTS=OFF >/dev/null
cmake --build "$root/build-fuzz" -j"$jobs"
corpus=$(mktemp -d)
trap 'rm -rf "$corpus"' EXIT
cp "$root"/tests/fuzz/seeds/* "$corpus"/
"$root/build-fuzz/tests/fuzz/fuzz_store_reader" -max_total_time="$fuzz_seconds" -max_len=8192 -print_final_stats=1 "$corpus" 2>&1 | tail -n 12

echo "== fuzzing the quick validator against the strict parser for ${differential_seconds} s"
differential_corpus=$(mktemp -d)
trap 'rm -rf "$corpus" "$differential_corpus"' EXIT
cp "$root"/tests/fuzz/validator_seeds/* "$root"/tests/fuzz/seeds/* "$differential_corpus"/
"$root/build-fuzz/tests/fuzz/fuzz_validator_differential" -max_total_time="$differential_seconds" -max_len=8192 \
  -print_final_stats=1 "$differential_corpus" 2>&1 | tail -n 12

echo "== the suite under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S "$root" -B "$root/build-asan" -DCMAKE_BUILD_TYPE=Debug -DQUILLOCK_SANITIZE=ON -DQUILLOCK_BUILD_TESTS=ON -DQUILLOCK_BUILD_BENCH=OFF >/dev/null
cmake --build "$root/build-asan" -j"$jobs"
(
  cd "$root/build-asan"
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
  export LSAN_OPTIONS="suppressions=$root/tests/sanitizers/lsan.supp:print_suppressions=0"
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$jobs"
)

echo "== the store's tests under ThreadSanitizer"
cmake -S "$root" -B "$root/build-tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLOCK_BUILD_TESTS=ON -DQUILLOCK_BUILD_BENCH=OFF \
  -DCMAKE_CXX_FLAGS=-fsanitize=thread -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread >/dev/null
cmake --build "$root/build-tsan" -j"$jobs" --target tst_json_pieces tst_store_file tst_json_validator
(
  cd "$root/build-tsan"
  export TSAN_OPTIONS="halt_on_error=1:suppressions=$root/tests/sanitizers/tsan.supp"
  QT_QPA_PLATFORM=offscreen ctest --output-on-failure -R '^(tst_json_pieces|tst_store_file|tst_json_validator)$'
)

echo "== the suite"
cmake -S "$root" -B "$root/build-test" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLOCK_BUILD_TESTS=ON -DQUILLOCK_BUILD_BENCH=ON >/dev/null
cmake --build "$root/build-test" -j"$jobs"
cd "$root/build-test"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$jobs"
