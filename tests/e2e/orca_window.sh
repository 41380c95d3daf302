#!/usr/bin/env bash
# The built program in a real window with Orca listening, as a blind user meets it: its own X
# server, D-Bus session, accessibility bus and window manager (openbox, so that the window is
# active and Orca takes its events); keys pressed through xdotool only. hear_with_orca.py starts
# Orca and the program, does the job and checks what Orca says.
#
#   orca_window.sh <path to the quillock program> <path to window.gif> <path to send_close_request>
#
# Needs Xvfb, xauth, xdotool, dbus-daemon, at-spi2-core, openbox, orca and Debian's python3
# (scripts/install-deps.sh --test installs them). A missing one is a failure, not a skip. On
# failure the working folder, with Orca's whole log, is kept and its path printed.
set -uo pipefail

readonly OVERALL_TIMEOUT=170 # seconds for the whole run, start-up and clean-up included
readonly STEP_TIMEOUT=10     # seconds to wait for one part of the desktop to be ready
readonly CLOSE_TIMEOUT=5     # seconds for a part of the desktop to end when asked

say() { printf 'orca window: %s\n' "$*" >&2; }
# shellcheck source=SCRIPTDIR/../support/real_window.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/real_window.sh"

if (($# != 3)); then
  say "usage: $0 <quillock program> <window.gif> <send_close_request>"
  exit 2
fi
run_once_under_deadline "$OVERALL_TIMEOUT" QUILLOCK_ORCA_WINDOW_INNER "$0" "$@"

program=$1
picture=$2
close_request=$3
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# Debian's own Python: Orca and python3-pyatspi are packaged for it, not for any other on the PATH.
readonly PYTHON=/usr/bin/python3
readonly BUS_LAUNCHER=/usr/libexec/at-spi-bus-launcher

missing=()
for tool in Xvfb xauth xdotool dbus-daemon dbus-send openbox orca "$PYTHON"; do
  command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
done
[[ -x "$BUS_LAUNCHER" ]] || missing+=(at-spi-bus-launcher)
if ((${#missing[@]} > 0)); then
  say "FAIL: missing: ${missing[*]} (install them with scripts/install-deps.sh --test)"
  exit 1
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/quillock-orca.XXXXXX")
xvfb_pid=""
bus_pid=""
launcher_pid=""
openbox_pid=""
failed=1

# Ends the process $1 and waits for it, killing it if it takes longer than $CLOSE_TIMEOUT.
end_process() {
  local pid=$1 deadline
  [[ -n "$pid" ]] || return 0
  kill "$pid" 2>/dev/null || return 0
  deadline=$((SECONDS + CLOSE_TIMEOUT))
  while kill -0 "$pid" 2>/dev/null && ((SECONDS < deadline)); do
    # A zombie has ended; wait below collects it.
    [[ "$(awk '{ print $3 }' "/proc/$pid/stat" 2>/dev/null)" == Z ]] && break
    sleep 0.05
  done
  kill -KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
}

cleanup() {
  local rc=$?
  trap - EXIT INT TERM
  end_process "$openbox_pid"
  # The launcher takes its accessibility bus, and the registry on it, along when it ends.
  end_process "$launcher_pid"
  end_process "$bus_pid"
  end_process "$xvfb_pid"
  if ((failed)); then
    say "working folder kept: $work (Orca's log: orca.debug)"
    # Qt reports keys that the accessibility bus answered late (more of them under load);
    # the keys still arrive, so those lines are counted, not shown.
    local late late_key_lines='keyEventError\|notifyKeyboardListenerCallback'
    if [[ -f "$work/program.log" ]]; then
      grep -v "$late_key_lines" "$work/program.log" | sed 's/^/  program: /' >&2
      late=$(grep -c "$late_key_lines" "$work/program.log")
      ((late > 0)) && say "($late keys answered late by the accessibility bus)"
    fi
    [[ -s "$work/orca.out" ]] && sed 's/^/  orca: /' "$work/orca.out" | grep -v 'BRAILLE\|brlapi' | tail -n 20 >&2
    ((rc == 0)) && rc=1
  else
    rm -rf "$work"
  fi
  exit "$rc"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

fail() {
  say "FAIL: $*"
  exit 1
}

# Waits up to $STEP_TIMEOUT seconds for the command to succeed; $1 names what is awaited.
wait_until() {
  local what=$1 deadline=$((SECONDS + STEP_TIMEOUT))
  shift
  until "$@" >/dev/null 2>&1; do
    ((SECONDS < deadline)) || fail "$what not ready within ${STEP_TIMEOUT}s"
    sleep 0.05
  done
}

start_private_xvfb

# A home of the run's own: Orca starts with its default settings and asks nothing, and
# nothing of the user's own settings is read or written.
mkdir -p "$work/home/.config" "$work/home/.local/share" "$work/home/.cache" "$work/runtime"
chmod 700 "$work/runtime"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share" \
  XDG_CACHE_HOME="$work/home/.cache" XDG_RUNTIME_DIR="$work/runtime"

# A session bus of the test's own, and the accessibility bus on it: nothing of the machine's
# own desktop is reached.
dbus-daemon --session --fork --nopidfile --print-address=3 --print-pid=4 \
  3>"$work/bus.address" 4>"$work/bus.pid" || fail "could not start a D-Bus session"
DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$work/bus.address")
bus_pid=$(head -n1 "$work/bus.pid")
export DBUS_SESSION_BUS_ADDRESS
unset AT_SPI_BUS_ADDRESS

"$BUS_LAUNCHER" --launch-immediately >"$work/bus-launcher.log" 2>&1 &
launcher_pid=$!
bus_launched() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.a11y.Bus | grep -q 'boolean true'
}
wait_until "the accessibility bus" bus_launched

openbox >"$work/openbox.log" 2>&1 &
openbox_pid=$!
# A window manager answers for the desktops once it runs.
wait_until "openbox" xdotool get_num_desktops

# Three records, so the list has rows to read, beside the picture.
mkdir "$work/folder"
cp "$picture" "$work/folder/window.gif"
printf '%s' '[{"keys": 1, "username": "alice", "password": 2, "inf": "mail"}, {"keys": 3, "username": "bob", "password": 4, "inf": "bank"}, {"keys": 5, "username": "carol", "password": 6, "inf": "shop"}]' \
  >"$work/folder/kernwl.ini"

"$PYTHON" "$here/hear_with_orca.py" "$program" "$work/folder" "$close_request" "$work" ||
  fail "Orca did not hear the window as a blind user must"
failed=0
say "PASS"
