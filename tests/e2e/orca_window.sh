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
# on_exit and on_failure take commands to run later, in single quotes; the pids they stop are
# read only by those commands.
# shellcheck disable=SC2016,SC2034
set -uo pipefail

readonly OVERALL_TIMEOUT=170 # seconds for the whole run, start-up and clean-up included
readonly STEP_TIMEOUT=10     # seconds to wait for one part of the desktop to be ready

# shellcheck source=SCRIPTDIR/../support/test_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/test_lib.sh" "orca window"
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

missing=()
note_missing_tools Xvfb xauth xdotool dbus-daemon dbus-send openbox orca "$PYTHON" "$AT_SPI_BUS_LAUNCHER"
fail_if_missing

make_work_folder quillock-orca

# What the program wrote. Qt reports keys that the accessibility bus answered late (more of
# them under load); the keys still arrive, so those lines are counted, not shown.
show_program_log() {
  local late late_key_lines='keyEventError\|notifyKeyboardListenerCallback'
  [[ -f "$work/program.log" ]] || return 0
  grep -v "$late_key_lines" "$work/program.log" | sed 's/^/  program: /' >&2
  late=$(grep -c "$late_key_lines" "$work/program.log")
  ((late > 0)) && say "($late keys answered late by the accessibility bus)"
  return 0
}

# The end of what Orca wrote on its console, without its complaints that there is no braille,
# and where its whole log is.
show_orca_output() {
  [[ -s "$work/orca.out" ]] && sed 's/^/  orca: /' "$work/orca.out" | grep -v 'BRAILLE\|brlapi' | tail -n 20 >&2
  [[ -f "$work/orca.debug" ]] && say "Orca's whole log: $work/orca.debug"
  return 0
}
on_failure show_program_log
on_failure show_orca_output

step "desktop"
start_private_xvfb

# A home of the run's own: Orca starts with its default settings and asks nothing, and
# nothing of the user's own settings is read or written.
mkdir -p "$work/home/.config" "$work/home/.local/share" "$work/home/.cache" "$work/runtime"
chmod 700 "$work/runtime"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share" \
  XDG_CACHE_HOME="$work/home/.cache" XDG_RUNTIME_DIR="$work/runtime"

# A session bus of the test's own, and the accessibility bus on it: nothing of the machine's
# own desktop is reached.
start_private_accessibility_bus

openbox >"$work/openbox.log" 2>&1 &
openbox_pid=$!
on_exit 'stop_process "$openbox_pid"'
# A window manager answers for the desktops once it runs.
wait_until "openbox" xdotool get_num_desktops

# Three records, so the list has rows to read, beside the picture.
mkdir "$work/folder"
cp "$picture" "$work/folder/window.gif"
write_three_records "$work/folder"

step "blind user's job"
"$PYTHON" "$here/hear_with_orca.py" "$program" "$work/folder" "$close_request" "$work" ||
  fail "Orca did not hear the window as a blind user must"
passed
