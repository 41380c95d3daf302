#!/usr/bin/env bash
# The built program in a real window on its own X server, read as a screen reader reads it:
# through AT-SPI on an accessibility bus of the test's own D-Bus session, with keys pressed
# through xdotool. read_as_screen_reader.py does the reading and the checks.
#
#   screen_reader.sh <path to the quillock program> <path to window.gif> <path to send_close_request>
#
# Needs Xvfb, xauth, xdotool, dbus-daemon, at-spi2-core and Debian's python3 with
# python3-pyatspi (scripts/install-deps.sh --test installs them). A missing one is a failure,
# not a skip. On failure the working folder is kept and its path printed.
# shellcheck disable=SC2016 # on_exit and on_failure take commands to run later, in single quotes
set -uo pipefail

readonly OVERALL_TIMEOUT=150 # seconds for the whole run, start-up and clean-up included
readonly STEP_TIMEOUT=10     # seconds to wait for one effect
readonly CLOSE_TIMEOUT=5     # seconds from the close request to the program's exit

# shellcheck source=SCRIPTDIR/../support/test_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/test_lib.sh" "screen reader"
# shellcheck source=SCRIPTDIR/../support/real_window.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/real_window.sh"

if (($# != 3)); then
  say "usage: $0 <quillock program> <window.gif> <send_close_request>"
  exit 2
fi
run_once_under_deadline "$OVERALL_TIMEOUT" QUILLOCK_SCREEN_READER_INNER "$0" "$@"

program=$1
picture=$2
close_request=$3
reader="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/read_as_screen_reader.py"
# Debian's own Python: python3-pyatspi is packaged for it, not for any other on the PATH.
readonly PYTHON=/usr/bin/python3

missing=()
note_missing_tools Xvfb xauth xdotool dbus-daemon dbus-send "$PYTHON" "$AT_SPI_BUS_LAUNCHER"
"$PYTHON" -c 'import pyatspi' 2>/dev/null || missing+=(python3-pyatspi)
fail_if_missing

make_work_folder quillock-screen-reader
app_pid=""
on_failure '[[ -f "$work/program.log" ]] && sed "s/^/  program: /" "$work/program.log" >&2'

start_private_xvfb

# A session bus of the test's own, and the accessibility bus on it: nothing of the machine's
# own desktop is reached.
start_private_accessibility_bus
# Qt's bridge to AT-SPI stays off unless a screen reader is said to be running.
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1

# Three records, so the list has rows to read.
mkdir "$work/folder"
cp "$picture" "$work/folder/window.gif"
write_three_records "$work/folder"

on_exit 'stop_process "$app_pid"'
(cd "$work/folder" && exec "$program") >"$work/program.log" 2>&1 &
app_pid=$!

deadline=$((SECONDS + STEP_TIMEOUT))
main_window=""
until [[ -n "$main_window" ]]; do
  kill -0 "$app_pid" 2>/dev/null || fail "the program exited before its window appeared"
  ((SECONDS < deadline)) || fail "no window within ${STEP_TIMEOUT}s"
  main_window=$(xdotool search --onlyvisible --pid "$app_pid" --name '^Quillock' 2>/dev/null | head -n1)
  sleep 0.1
done

"$PYTHON" "$reader" "$main_window" alice bob carol || fail "the window did not read as it should"

close_window_and_wait "$close_request" "$main_window"
status=$?
((status == 0)) || fail "the program ended with status $status"
passed
