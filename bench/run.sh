#!/usr/bin/env bash
# Builds the benchmarks (Release, in build-bench), generates the stores once (cached in
# build-bench/bench-stores), runs every action of the window's controller and the floor on
# each store, each action and store in a process of its own so that its peak memory is its
# own, then start-up, and prints one table.
#
#   bench/run.sh [--sizes 1000,10000,100000,1000000] [--shapes records,empty,remark,digits] [--quick]
#     --sizes   record counts of the realistic stores (default all four; the million takes
#               most of their 10 to 15 minutes and about 0.5 GiB of disk)
#     --shapes  which stores to run (default all): "records", the realistic stores of
#               --sizes; "empty", 33 million empty objects [{},{},...] (94 MiB); "remark",
#               one record with a 100 MB remark; "digits", 5 records with 3,000,000-digit
#               numbers. The last three take about 1 minute together with --quick, 3
#               without, and 0.5 GiB of disk.
#     --quick   3 repetitions of at least 0.1 s instead of 5 of at least 0.5 s (1 instead of
#               3 for the shapes), 3 start-up runs
#
# Columns: the median over the repetitions of an action's time; "x floor", the action's time
# divided by the floor's (read the store's bytes and rewrite them atomically, no parsing),
# both measured in the same process on the same file, iteration by iteration, and again the
# median over repetitions; "x read" the same against the read floor (read the store's bytes
# in 256 KiB pieces and find the looked-up username's written form, memmem), measured right
# after the rewrite floor; "peak RSS", getrusage's ru_maxrss of that process (window,
# controller and all, nothing subtracted); "budget", 32 MiB plus 3 times the store's size,
# which that peak should stay within; "added/store", the peak less the bare window's, in
# multiples of the store's size. An action stopped after its time limit, or failed, says so
# in its note.
# Start-up is the time to the window being mapped, and its ratio is to a plain Qt window
# with as many controls, the same captions and fonts and the same background picture
# (bench/startup.sh).
# shellcheck disable=SC2059 # the table has one printf format for all its lines
set -uo pipefail
export LC_ALL=C

root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-bench
sizes=1000,10000,100000,1000000
shapes=records,empty,remark,digits
quick=0
while (($# > 0)); do
  case $1 in
    --sizes) sizes=${2:-}; shift 2 || { echo "run.sh: --sizes needs a value" >&2; exit 2; } ;;
    --sizes=*) sizes=${1#--sizes=}; shift ;;
    --shapes) shapes=${2:-}; shift 2 || { echo "run.sh: --shapes needs a value" >&2; exit 2; } ;;
    --shapes=*) shapes=${1#--shapes=}; shift ;;
    --quick) quick=1; shift ;;
    -h | --help) sed -n '/^# shellcheck/q; 2,$p' "$0"; exit 0 ;;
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
((${#size_list[@]} > 0)) || { echo "run.sh: --sizes needs at least one record count" >&2; exit 2; }
IFS=, read -r -a shape_list <<<"$shapes"
((${#shape_list[@]} > 0)) || { echo "run.sh: --shapes needs at least one of records, empty, remark, digits" >&2; exit 2; }
for shape in "${shape_list[@]}"; do
  case $shape in
    records | empty | remark | digits) ;;
    *) echo "run.sh: '$shape' is not a store shape (records, empty, remark or digits)" >&2; exit 2 ;;
  esac
done
if ((quick)); then
  repetitions=3 min_time=0.1 startup_runs=3 shape_repetitions=1
else
  repetitions=5 min_time=0.5 startup_runs=7 shape_repetitions=3
fi
# A shape's process runs its action once untimed, then once a repetition (the actions on
# the shapes are slow enough that one run fills a repetition): about 2 minutes each at
# most, or it is stopped.
shape_limit=$((120 * (shape_repetitions + 1) + 60))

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
# They are generated again only when the generator's sources change. Each is named by its
# record count or its shape; the first size is generated in any case, for start-up.
stores=$build/bench-stores
work=$build/bench-work
logs=$build/bench-logs
mkdir -p "$stores" "$work" "$logs"
stamp=$(cat "$root"/bench/common/*.h "$root"/bench/common/*.cpp | sha1sum | cut -d' ' -f1)
if [[ "$(cat "$stores/STAMP" 2>/dev/null)" != "$stamp" ]]; then
  rm -f "$stores"/kernwl-*
  echo "$stamp" >"$stores/STAMP"
fi
store_names=()
for shape in "${shape_list[@]}"; do
  if [[ $shape == records ]]; then
    store_names+=("${size_list[@]}")
  else
    store_names+=("$shape")
  fi
done
for name in "${size_list[0]}" "${store_names[@]}"; do
  if [[ ! -s "$stores/kernwl-$name.ini" || ! -s "$stores/kernwl-$name.target" ]]; then
    say "generating the store $name"
    "$maker" "$stores" "$name" >&2 || exit 1
  fi
done

# --- Actions ---------------------------------------------------------------------------------
# One row per benchmark: shape name store records store_bytes median_ms x_floor floor_ms x_read read_ms rss_kib status
rows=()
# Reads the aggregated CSV of one run and prints its row fields: the median line, or the one
# line of a single repetition.
parse_csv() {
  awk -F, '
    NR == 1 { for (i = 1; i <= NF; i++) { gsub(/"/, "", $i); col[$i] = i } next }
    { name = $1; gsub(/"/, "", name) }
    $col["error_occurred"] == "true" { msg = $col["error_message"]; gsub(/"/, "", msg); error = msg; next }
    name ~ /_median$/ || (name !~ /_(mean|median|stddev|cv)$/ && !single) {
      line = sprintf("%s %s %s %s %s %s ok", $col["real_time"], (("x_floor" in col) ? $col["x_floor"] : "nan"),
        (("floor_ms" in col) ? $col["floor_ms"] : "nan"), (("x_read" in col) ? $col["x_read"] : "nan"),
        (("read_ms" in col) ? $col["read_ms"] : "nan"), (("store_bytes" in col) ? $col["store_bytes"] : 0))
      if (name ~ /_median$/) median = line; else single = line
    }
    END {
      if (median != "") print median
      else if (single != "") print single
      else printf "nan nan nan nan nan 0 %s\n", (error == "" ? "no result" : error)
    }' "$1"
}

# Runs one benchmark (BENCHMARK/STORE/...) in a process of its own and adds its row.
#   run_one SHAPE BENCHMARK STORE REPETITIONS TIME_LIMIT_S
run_one() {
  local shape=$1 name=$2 store=$3 reps=$4 limit=$5
  local csv=$logs/$name-$store.csv err=$logs/$name-$store.err outer=$logs/$name-$store.peak
  local rc median ratio floor_ms read_ratio read_ms status rss records bytes measure=()
  # GNU time, where there is one, measures the peak memory of a run that is stopped before
  # it can report its own.
  rm -f "$outer"
  [[ -x /usr/bin/time ]] && measure=(/usr/bin/time -q -f %M -o "$outer")
  "${measure[@]}" timeout "$limit" "$bench" --stores="$stores" --work="$work" \
    --benchmark_filter="^$name/$store/" --benchmark_repetitions="$reps" --benchmark_report_aggregates_only=true \
    --benchmark_min_time="$min_time" --benchmark_format=csv >"$csv" 2>"$err"
  rc=$?
  read -r median ratio floor_ms read_ratio read_ms _ status < <(parse_csv "$csv")
  rss=$(awk '/^peak_rss_kib/ { print $2 }' "$err")
  if ((rc == 124)); then
    status="stopped at its time limit of $limit s, peak RSS up to then"
    rss=$(tail -n 1 "$outer" 2>/dev/null)
  elif ((rc != 0)); then
    status="failed with exit status $rc (see $err)"
    [[ -n "$rss" ]] || rss=$(tail -n 1 "$outer" 2>/dev/null)
  fi
  [[ "$rss" =~ ^[0-9]+$ ]] || rss=0
  records=$(sed -n 1p "$stores/kernwl-$store.target")
  bytes=$(stat -c %s "$stores/kernwl-$store.ini")
  rows+=("$shape $name $store ${records:-0} $bytes $median $ratio $floor_ms $read_ratio $read_ms $rss ${status// /_}")
}

# The bare benchmark process with its window shown and nothing run: what every figure below includes.
"$bench" --stores="$stores" --work="$work" --benchmark_list_tests=true >/dev/null 2>"$logs/window.err"
window_rss=$(awk '/^peak_rss_kib/ { print $2 }' "$logs/window.err")

benchmarks=(floor insertdata insert_all search_data tree_focus copy modify_data de_data)
for shape in "${shape_list[@]}"; do
  if [[ $shape == records ]]; then
    for n in "${size_list[@]}"; do
      for name in "${benchmarks[@]}"; do
        say "running $name on $n records"
        run_one records "$name" "$n" "$repetitions" 7200
      done
    done
  else
    for name in "${benchmarks[@]}"; do
      say "running $name on the store shape $shape (at most $shape_limit s)"
      run_one "$shape" "$name" "$shape" "$shape_repetitions" "$shape_limit"
    done
  fi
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
echo "build: Release, commit $commit; stores and working copies on $fs; medians of $repetitions repetitions (realistic records), of $shape_repetitions (store shapes)"
echo
fmt='%-12s %9s %10s %12s %9s %11s %7s %10s %11s %11s %12s  %s\n'
mib() { awk -v k="$1" 'BEGIN { printf "%.1f MiB", k / 1024 }'; }
# The budget of a store of BYTES bytes, in KiB: 32 MiB plus 3 times the store.
budget_kib() { awk -v b="$1" 'BEGIN { printf "%.0f", 32 * 1024 + 3 * b / 1024 }'; }
verdict() { # PEAK_KIB BUDGET_KIB
  if (($1 <= 0)); then echo "peak not measured"; elif (($1 <= $2)); then echo "within budget"; else echo "over budget"; fi
}
shape_runs() { if ((shape_repetitions == 1)); then echo "1 repetition"; else echo "$shape_repetitions repetitions"; fi; }
heading() { # SHAPE
  local about
  case $1 in
    records)
      echo "realistic records (\"records\"): e-mail-like usernames, CJK remarks, masked passwords, about 219 bytes each;" \
        "$repetitions repetitions"
      ;;
    *)
      about=$(sed -n 5p "$stores/kernwl-$1.target")
      case $1 in
        empty) about="empty objects (\"empty\"): $about" ;;
        remark) about="one long remark (\"remark\"): $about" ;;
        digits) about="long numbers (\"digits\"): $about" ;;
      esac
      echo "$about; $(shape_runs), at most $shape_limit s"
      ;;
  esac
}
printf "$fmt" action records store median "x floor" "floor (ms)" "x read" "read (ms)" "peak RSS" budget "added/store" note
printf "$fmt" ------------ --------- ---------- ------------ --------- ----------- ------- ---------- ----------- ----------- ------------ ----
printf "$fmt" "(window)" - - - - - - - "$(mib "${window_rss:-0}")" - - \
  "the benchmark process with the window shown, no action run"
last_shape=
for row in "${rows[@]}"; do
  read -r shape name _ records bytes median ratio floor_ms read_ratio read_ms rss status <<<"$row"
  [[ $shape == "$last_shape" ]] || heading "$shape"
  last_shape=$shape
  budget=$(budget_kib "$bytes")
  note=$(verdict "$rss" "$budget")
  [[ $status == ok ]] || note="$note; ${status//_/ }"
  awk -v fmt="$fmt" -v name="$name" -v n="$records" -v bytes="$bytes" -v median="$median" -v ratio="$ratio" \
    -v floor_ms="$floor_ms" -v read_ratio="$read_ratio" -v read_ms="$read_ms" -v rss="$rss" -v budget="$budget" -v note="$note" -v base="${window_rss:-0}" 'BEGIN {
      mib = 1048576
      t = (median == "nan") ? "-" : (median < 10 ? sprintf("%.2f ms", median) : (median < 1000 ? sprintf("%.1f ms", median) : sprintf("%.2f s", median / 1000)))
      r = (ratio == "nan") ? "-" : sprintf("%.2f", ratio)
      f = (floor_ms == "nan") ? "-" : sprintf("%.2f", floor_ms)
      rr = (read_ratio == "nan") ? "-" : sprintf("%.2f", read_ratio)
      rf = (read_ms == "nan") ? "-" : sprintf("%.2f", read_ms)
      m = (rss > 0) ? sprintf("%.1f MiB", rss * 1024 / mib) : "-"
      # What the action added to the memory of the bare window, in store sizes.
      b = (rss > 0 && base > 0 && bytes > 0) ? sprintf("%.2f", (rss - base) * 1024 / bytes) : "-"
      printf fmt, name, n, sprintf("%.2f MiB", bytes / mib), t, r, f, rr, rf, m, sprintf("%.1f MiB", budget / 1024), b, note
    }'
done
echo "start-up: the program itself until its window is mapped, in a folder holding the store of ${size_list[0]} realistic records"
if [[ -n "$startup_line" ]]; then
  q_ms=$(field quillock_ms) m_ms=$(field minimal_ms) ratio=$(field ratio) q_kib=$(field quillock_hwm_kib) m_kib=$(field minimal_hwm_kib)
  budget=$(budget_kib "$(stat -c %s "$startup_store")")
  printf "$fmt" startup - - "$q_ms ms" "$ratio" - - - "$(mib "$q_kib")" "$(mib "$budget")" - \
    "$(verdict "${q_kib:-0}" "$budget"); x minimal_window ($m_ms ms, $(mib "$m_kib")), median of $startup_runs"
else
  printf "$fmt" startup - - - - - - - - - - "failed: see $logs/startup.err"
fi
echo
echo "x floor: the action's time over the floor's (read the store, rewrite it atomically, no parsing), measured"
echo "alternately in the same process on the same file. x read: the same against the read floor (read the store in 256"
echo "KiB pieces into one buffer and find the looked-up username's written form, memmem), timed right after the"
echo "rewrite floor; on the floor's row, the rewrite floor over the read floor. Lookups aim at a record near the end"
echo "of the store: search_data, modify_data (remark only) and de_data by the search box; tree_focus and copy by the"
echo "selected row, the list filled and scrolled down to it first as a user must (their peak RSS includes that)."
echo "insertdata refills a list already holding the store. added/store: the peak memory over the bare window's, in"
echo "multiples of the store's size (the floor's own copy of the store included)."
echo "budget: 32 MiB plus 3 times the store's size, for the peak RSS of the whole process; \"over budget\" when the"
echo "peak is above it. The bare window of the benchmark process alone takes $(mib "${window_rss:-0}") of it."
echo "Store shapes: the lookups aim at the one ordinary record near the end (bench.target@example.org). Each action"
echo "runs once untimed, then $(shape_runs) of at least $min_time s each (one run each for a slow action), in a process"
echo "stopped after $shape_limit s. A rewrite of the empty objects writes them as the program does, \"{}, {}, ...\", a third"
echo "longer than the store they were read from."
echo "Logs: $logs"
