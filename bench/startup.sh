#!/usr/bin/env bash
# Start-up time: from the moment a program is started to the moment its window is mapped
# (visible to the X server), for Quillock and for a plain Qt window with as many controls,
# the same captions in the same fonts and the same background picture (minimal_window), both on one Xvfb of our own. The two are started in turn, several runs
# each after one untimed run of each (font caches, the dynamic loader), and the median of
# each is reported with their ratio.
#
#   startup.sh [--runs N] QUILLOCK MINIMAL_WINDOW WINDOW_GIF STORE
#
# Quillock runs in a fresh folder holding a copy of WINDOW_GIF and of STORE; so does the
# plain window. The window is found by polling `xdotool search --onlyvisible --pid` every
# few milliseconds, so each figure is late by about half a poll (a few ms) for both alike.
# The last line printed is machine-readable:
#   startup quillock_ms=… minimal_ms=… ratio=… quillock_hwm_kib=… minimal_hwm_kib=… runs=N
# where *_hwm_kib is the program's peak resident memory (VmHWM) once its window is up.
set -uo pipefail
export LC_ALL=C

runs=7
if [[ "${1:-}" == "--runs" ]]; then
  runs=$2
  shift 2
fi
if (($# != 4)); then
  echo "usage: $0 [--runs N] QUILLOCK MINIMAL_WINDOW WINDOW_GIF STORE" >&2
  exit 2
fi
quillock=$(realpath "$1") minimal=$(realpath "$2") picture=$3 store=$4
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "startup.sh: $tool is missing (apt-get install xvfb xdotool)" >&2; exit 2; }
done
for f in "$quillock" "$minimal"; do [[ -x "$f" ]] || { echo "startup.sh: $f is not an executable" >&2; exit 2; }; done
for f in "$picture" "$store"; do [[ -r "$f" ]] || { echo "startup.sh: $f is not readable" >&2; exit 2; }; done

work=$(mktemp -d "${TMPDIR:-/tmp}/quillock-startup.XXXXXX")
xpid="" ppid_=""
cleanup() {
  [[ -n "$ppid_" ]] && { kill "$ppid_" 2>/dev/null; wait "$ppid_" 2>/dev/null; }
  [[ -n "$xpid" ]] && { kill "$xpid" 2>/dev/null; wait "$xpid" 2>/dev/null; }
  rm -rf "$work"
}
trap cleanup EXIT
cp "$picture" "$work/window.gif"
cp "$store" "$work/kernwl.ini"
cd "$work" || exit 1

fifo="$work/display.fifo"
mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3>"$fifo" >/dev/null 2>&1 &
xpid=$!
read -r -t 15 num <"$fifo"
[[ -n "${num:-}" ]] || { echo "startup.sh: Xvfb did not start" >&2; exit 1; }
export DISPLAY=:$num QT_QPA_PLATFORM=xcb

# The display number can be reported a moment before the server takes connections on a
# busy machine: wait until a client really gets through. (-noreset keeps the server from
# resetting itself, and refusing connections meanwhile, each time its last client leaves.)
for ((tries = 0; ; tries++)); do
  xdotool getdisplaygeometry >/dev/null 2>&1 && break
  kill -0 "$xpid" 2>/dev/null || { echo "startup.sh: Xvfb exited before it took connections" >&2; exit 1; }
  ((tries < 300)) || { echo "startup.sh: Xvfb did not take connections on $DISPLAY within 15 s" >&2; exit 1; }
  sleep 0.05
done

now_us() { local t=$EPOCHREALTIME; echo "${t/./}"; }

# One run: prints "MICROSECONDS HWM_KIB", or fails when no window shows within 20 s.
one_run() {
  local program=$1 start end pid hwm
  start=$(now_us)
  "$program" >/dev/null 2>"$work/stderr.log" &
  pid=$!
  ppid_=$pid
  local deadline=$((start + 20000000))
  while :; do
    if xdotool search --onlyvisible --pid "$pid" >/dev/null 2>&1; then
      end=$(now_us)
      break
    fi
    if ! kill -0 "$pid" 2>/dev/null; then
      echo "startup.sh: $program exited before its window appeared:" >&2
      sed 's/^/    /' "$work/stderr.log" >&2
      return 1
    fi
    if (($(now_us) > deadline)); then
      echo "startup.sh: no window of $program within 20 s" >&2
      return 1
    fi
    sleep 0.002
  done
  sleep 0.3 # let it paint before its peak memory is read
  hwm=$(awk '/^VmHWM:/ { print $2 }' "/proc/$pid/status" 2>/dev/null)
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  ppid_=""
  echo "$((end - start)) ${hwm:-0}"
}

median() { sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

one_run "$quillock" >/dev/null || exit 1
one_run "$minimal" >/dev/null || exit 1
q_times=() m_times=() q_hwm=() m_hwm=()
for ((i = 0; i < runs; i++)); do
  read -r t h < <(one_run "$quillock") || exit 1
  [[ -n "${t:-}" ]] || exit 1
  q_times+=("$t") q_hwm+=("$h")
  read -r t h < <(one_run "$minimal") || exit 1
  [[ -n "${t:-}" ]] || exit 1
  m_times+=("$t") m_hwm+=("$h")
done

q_ms=$(printf '%s\n' "${q_times[@]}" | median | awk '{ printf "%.1f", $1 / 1000 }')
m_ms=$(printf '%s\n' "${m_times[@]}" | median | awk '{ printf "%.1f", $1 / 1000 }')
q_kib=$(printf '%s\n' "${q_hwm[@]}" | median | awk '{ printf "%d", $1 }')
m_kib=$(printf '%s\n' "${m_hwm[@]}" | median | awk '{ printf "%d", $1 }')
ratio=$(awk -v q="$q_ms" -v m="$m_ms" 'BEGIN { printf "%.2f", (m > 0 ? q / m : 0) }')
echo "quillock runs (ms): $(printf '%s\n' "${q_times[@]}" | awk '{ printf "%.1f ", $1 / 1000 }')"
echo "minimal_window runs (ms): $(printf '%s\n' "${m_times[@]}" | awk '{ printf "%.1f ", $1 / 1000 }')"
echo "startup quillock_ms=$q_ms minimal_ms=$m_ms ratio=$ratio quillock_hwm_kib=$q_kib minimal_hwm_kib=$m_kib runs=$runs"
