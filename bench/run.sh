#!/usr/bin/env bash
# Builds the benchmarks (Release, in build-bench), generates the stores once (cached in
# build-bench/bench-stores), runs every action of the window's controller and the floor on
# each store size, each action and size in a process of its own so that its peak memory is
# its own, then start-up, and prints one table.
#
#   bench/run.sh [--sizes 1000,10000,100000,1000000] [--quick]
#     --sizes  record counts of the stores (default all four; the million takes most of the
#              run's 10 to 15 minutes and about 0.5 GiB of disk)
#     --quick  3 repetitions of at least 0.1 s instead of 5 of at least 0.5 s, 3 start-up runs
#
# Columns: the median over the repetitions of an action's time; "x floor", the action's time
# divided by the floor's (read the store's bytes and rewrite them atomically, no parsing),
# both measured in the same process on the same file, iteration by iteration, and again the
# median over repetitions; "peak RSS", getrusage's ru_maxrss of that process (window,
# controller and all, nothing subtracted); "added/store", that peak less the bare window's,
# in multiples of the store's size.
# Start-up is the time to the window being mapped, and its ratio is to a plain Qt window
# with as many controls (bench/startup.sh).
# shellcheck disable=SC2059 # the table has one printf format for all its lines
set -uo pipefail
export LC_ALL=C

root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-bench
sizes=1000,10000,100000,1000000
quick=0
while (($# > 0)); do
  case $1 in
    --sizes) sizes=${2:-}; shift 2 || { echo "run.sh: --sizes needs a value" >&2; exit 2; } ;;
    --sizes=*) sizes=${1#--sizes=}; shift ;;
    --quick) quick=1; shift ;;
    -h | --help) sed -n '2,18p' "$0"; exit 0 ;;
    *) echo "run.sh: unknown option $1 (see --help)" >&2; exit 2 ;;
  esac
done
IFS=, read -r -a size_list <<<"$sizes"
for n in "${size_list[@]}"; do
  if ! [[ "$n" =~ ^[0-9]+$ ]] || ((n < 2)); then
    echo "run.sh: '$n' is not a record count" >&2
    exit 2
  fi
done
if ((quick)); then
  repetitions=3 min_time=0.1 startup_runs=3
else
  repetitions=5 min_time=0.5 startup_runs=7
fi

say() { printf 'run.sh: %s\n' "$*" >&2; }

# --- Build -------------------------------------------------------------------------------
mkdir -p "$build"
say "building in $build"
if ! cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUILLOCK_BUILD_BENCH=ON -DQUILLOCK_BUILD_TESTS=OFF \
  >"$build/bench-configure.log" 2>&1; then
  cat "$build/bench-configure.log" >&2
  exit 1
fi
if ! cmake --build "$build" -j2 --target bench_actions make_bench_store minimal_window quillock >"$build/bench-build.log" 2>&1; then
  tail -n 40 "$build/bench-build.log" >&2
  exit 1
fi
bench=$build/bench/actions/bench_actions
minimal=$build/bench/actions/minimal_window
quillock=$build/window/quillock
maker=$build/bench/make_bench_store

# --- Stores, generated once -----------------------------------------------------------------
# They are generated again only when the generator's sources change.
stores=$build/bench-stores
work=$build/bench-work
logs=$build/bench-logs
mkdir -p "$stores" "$work" "$logs"
stamp=$(cat "$root/bench/common/store_generator.h" "$root/bench/common/generated_store.cpp" | sha1sum | cut -d' ' -f1)
if [[ "$(cat "$stores/STAMP" 2>/dev/null)" != "$stamp" ]]; then
  rm -f "$stores"/kernwl-*
  echo "$stamp" >"$stores/STAMP"
fi
for n in "${size_list[@]}"; do
  if [[ ! -s "$stores/kernwl-$n.ini" || ! -s "$stores/kernwl-$n.target" ]]; then
    say "generating a store of $n records"
    "$maker" "$stores" "$n" >&2 || exit 1
  fi
done

# --- Actions ---------------------------------------------------------------------------------
# One row per benchmark: name records store_bytes median_ms x_floor floor_ms rss_kib error
rows=()
# Reads the aggregated CSV of one run and prints its row fields (median line).
parse_csv() {
  awk -F, '
    NR == 1 { for (i = 1; i <= NF; i++) { gsub(/"/, "", $i); col[$i] = i } next }
    { name = $1; gsub(/"/, "", name) }
    name ~ /_median$/ {
      printf "%s %s %s %s ok\n", $col["real_time"], (("x_floor" in col) ? $col["x_floor"] : "nan"),
        (("floor_ms" in col) ? $col["floor_ms"] : "nan"), (("store_bytes" in col) ? $col["store_bytes"] : 0)
      found = 1
    }
    $col["error_occurred"] == "true" && !found { msg = $col["error_message"]; gsub(/"/, "", msg); error = msg }
    END { if (!found) printf "nan nan nan 0 %s\n", (error == "" ? "no-result" : error) }' "$1"
}

# The benchmark process with its window shown and nothing run: what every figure below includes.
"$bench" --stores="$stores" --work="$work" --benchmark_list_tests=true >/dev/null 2>"$logs/window.err"
window_rss=$(awk '/^peak_rss_kib/ { print $2 }' "$logs/window.err")

benchmarks=(floor insertdata insert_all search_data tree_focus copy modify_data de_data)
for n in "${size_list[@]}"; do
  for name in "${benchmarks[@]}"; do
    say "running $name on $n records"
    csv=$logs/$name-$n.csv err=$logs/$name-$n.err
    timeout 7200 "$bench" --stores="$stores" --work="$work" --benchmark_filter="^$name/$n/" \
      --benchmark_repetitions="$repetitions" --benchmark_report_aggregates_only=true \
      --benchmark_min_time="$min_time" --benchmark_format=csv >"$csv" 2>"$err"
    rc=$?
    read -r median ratio floor_ms _ status < <(parse_csv "$csv")
    ((rc == 0)) || status="exit-$rc"
    rss=$(awk '/^peak_rss_kib/ { print $2 }' "$err")
    bytes=$(stat -c %s "$stores/kernwl-$n.ini")
    rows+=("$name $n $bytes $median $ratio $floor_ms ${rss:-0} ${status// /_}")
  done
done

# --- Start-up ----------------------------------------------------------------------------
say "measuring start-up ($startup_runs runs each)"
startup_store=$stores/kernwl-${size_list[0]}.ini
startup_line=$(bash "$root/bench/startup.sh" --runs "$startup_runs" "$quillock" "$minimal" "$root/assets/window.gif" \
  "$startup_store" 2>"$logs/startup.err" | tee "$logs/startup.log" | tail -n 1)
field() { sed -n "s/.* $1=\([^ ]*\).*/\1/p" <<<"$startup_line"; }

# --- The table ---------------------------------------------------------------------------
mem_total=$(awk '/^MemTotal:/ { printf "%.1f GiB", $2 / 1048576 }' /proc/meminfo)
cpu_model=$(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo)
commit=$(git -C "$root" rev-parse --short HEAD 2>/dev/null || echo unknown)
git -C "$root" diff --quiet HEAD -- store window actions 2>/dev/null || commit="$commit + uncommitted changes in store/, window/ or actions/"
fs=$(findmnt -n -o FSTYPE -T "$work" 2>/dev/null || stat -f -c %T "$work")

echo "Quillock benchmarks, $(date '+%Y-%m-%d %H:%M:%S %Z')"
echo "machine: $(nproc) CPUs, $cpu_model, $mem_total memory; load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "build: Release, commit $commit; stores and working copies on $fs; $repetitions repetitions, medians"
echo
fmt='%-12s %9s %10s %12s %9s %11s %10s %12s  %s\n'
printf "$fmt" action records store median "x floor" "floor (ms)" "peak RSS" "added/store" note
printf "$fmt" ------------ --------- ---------- ------------ --------- ----------- ---------- ------------ ----
printf "$fmt" "(window)" - - - - - "$(awk -v k="${window_rss:-0}" 'BEGIN { printf "%.1f MiB", k / 1024 }')" - \
  "the benchmark process with the window shown, no action run"
for row in "${rows[@]}"; do
  read -r name n bytes median ratio floor_ms rss status <<<"$row"
  awk -v fmt="$fmt" -v name="$name" -v n="$n" -v bytes="$bytes" -v median="$median" -v ratio="$ratio" \
    -v floor_ms="$floor_ms" -v rss="$rss" -v status="$status" -v base="${window_rss:-0}" 'BEGIN {
      mib = 1048576
      t = (median == "nan") ? "-" : (median < 10 ? sprintf("%.2f ms", median) : (median < 1000 ? sprintf("%.1f ms", median) : sprintf("%.2f s", median / 1000)))
      r = (ratio == "nan") ? "-" : sprintf("%.2f", ratio)
      f = (floor_ms == "nan") ? "-" : sprintf("%.2f", floor_ms)
      m = (rss > 0) ? sprintf("%.1f MiB", rss * 1024 / mib) : "-"
      # What the action added to the memory of the bare window, in store sizes.
      b = (rss > 0 && base > 0 && bytes > 0) ? sprintf("%.2f", (rss - base) * 1024 / bytes) : "-"
      note = (status == "ok") ? "" : status
      gsub(/_/, " ", note)
      printf fmt, name, n, sprintf("%.2f MiB", bytes / mib), t, r, f, m, b, note
    }'
done
if [[ -n "$startup_line" ]]; then
  q_ms=$(field quillock_ms) m_ms=$(field minimal_ms) ratio=$(field ratio) q_kib=$(field quillock_hwm_kib) m_kib=$(field minimal_hwm_kib)
  printf "$fmt" startup - - "$q_ms ms" "$ratio" - "$(awk -v k="$q_kib" 'BEGIN { printf "%.1f MiB", k / 1024 }')" - \
    "x minimal_window ($m_ms ms, $(awk -v k="$m_kib" 'BEGIN { printf "%.1f MiB", k / 1024 }')), median of $startup_runs"
else
  printf "$fmt" startup - - - - - - - "failed: see $logs/startup.err"
fi
echo
echo "x floor: the action's time over the floor's (read the store, rewrite it atomically, no parsing), measured"
echo "alternately in the same process on the same file. Lookups aim at a record near the end of the store:"
echo "search_data, modify_data (remark only) and de_data by the search box; tree_focus and copy by the selected row."
echo "insertdata refills a list already holding the store. added/store: the peak memory over the bare window's,"
echo "in multiples of the store's size (the floor's own copy of the store included). Logs: $logs"
