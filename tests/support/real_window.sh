# Sourced by the tests that drive a real window, after test_lib.sh (its say, fail and
# on_exit). The caller sets $STEP_TIMEOUT and $CLOSE_TIMEOUT (seconds), and has made its
# work folder (make_work_folder) before it starts the server.
#   run_once_under_deadline  runs the calling script again under one hard deadline
#   start_private_xvfb       starts a private X server and points DISPLAY, XAUTHORITY and Qt at it
#   close_window_and_wait    asks the program's window to close and waits for the program to end
#   wait_until               waits up to $STEP_TIMEOUT seconds for a command to succeed
#   start_private_accessibility_bus
#                            starts a D-Bus session of the test's own and the accessibility bus on it
#   write_three_records      writes a store of three records into a folder
# shellcheck shell=bash disable=SC2154,SC2016 # work, STEP_TIMEOUT, CLOSE_TIMEOUT and app_pid are the caller's; on_exit runs its command later

readonly AT_SPI_BUS_LAUNCHER=/usr/libexec/at-spi-bus-launcher

# Unless the variable named $2 is set (this is that run), runs the script ($3, with the
# arguments after it) again with it set, under `timeout` of $1 seconds, and exits with its
# status; the run inside cleans up when the deadline stops it.
run_once_under_deadline() {
  local seconds=$1 marker=$2 rc=0
  shift 2
  [[ -n "${!marker:-}" ]] && return 0
  if ! command -v timeout >/dev/null 2>&1; then
    fail "'timeout' (coreutils) is not installed"
  fi
  env "$marker=1" timeout -k 10 "$seconds" bash "$@" || rc=$?
  ((rc == 124 || rc == 137)) && say "FAIL: the run did not finish within ${seconds}s"
  exit "$rc"
}

# start_private_xvfb starts a private X server on the first free display number it finds
# itself (-displayfd), with a fresh cookie so that nothing else on the machine can talk to
# it, waits until a client really gets through, and points DISPLAY, XAUTHORITY and Qt at it.
# It sets xvfb_pid, and stops the server when the script ends.
start_private_xvfb() {
  local cookie display_fd deadline number
  cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
  xauth -q -f "$work/server.auth" add :0 . "$cookie" 2>/dev/null || fail "xauth could not write the server's cookie file"
  exec {display_fd}>"$work/display"
  Xvfb -displayfd "$display_fd" -auth "$work/server.auth" -nolisten tcp -noreset -screen 0 1280x800x24 \
    >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  on_exit 'stop_process "$xvfb_pid"'
  exec {display_fd}>&-

  deadline=$((SECONDS + STEP_TIMEOUT))
  until grep -q '^[0-9][0-9]*$' "$work/display" 2>/dev/null; do
    kill -0 "$xvfb_pid" 2>/dev/null || { cat "$work/xvfb.log" >&2; fail "Xvfb exited before it opened a display"; }
    ((SECONDS < deadline)) || fail "Xvfb did not report a display within ${STEP_TIMEOUT}s"
    sleep 0.05
  done
  number=$(head -n1 "$work/display")
  export DISPLAY=":$number"
  export XAUTHORITY="$work/client.auth"
  xauth -q add "$DISPLAY" . "$cookie" 2>/dev/null || fail "xauth could not write the client's cookie file"
  unset WAYLAND_DISPLAY
  export QT_QPA_PLATFORM=xcb

  # The display number can be reported a moment before the server takes connections on a
  # busy machine: wait until a client really gets through. (-noreset keeps the server from
  # resetting itself, and refusing connections meanwhile, each time its last client leaves.)
  until xdotool getdisplaygeometry >/dev/null 2>&1; do
    kill -0 "$xvfb_pid" 2>/dev/null || { cat "$work/xvfb.log" >&2; fail "Xvfb exited before it took connections"; }
    ((SECONDS < deadline)) || fail "Xvfb did not take connections on $DISPLAY within ${STEP_TIMEOUT}s"
    sleep 0.05
  done
}

# Asks window $2 to close with the close-request helper $1, as a window manager's close
# button does, and waits up to $CLOSE_TIMEOUT seconds for the program ($app_pid) to end.
# Returns its exit status and clears app_pid.
close_window_and_wait() {
  local deadline status
  "$1" "$2" || fail "could not send the close request to window $2"
  deadline=$(($(date +%s%N) + CLOSE_TIMEOUT * 1000000000))
  while kill -0 "$app_pid" 2>/dev/null; do
    # A zombie has ended; wait below collects its status.
    [[ "$(awk '{ print $3 }' "/proc/$app_pid/stat" 2>/dev/null)" == Z ]] && break
    (($(date +%s%N) < deadline)) || fail "the program still runs ${CLOSE_TIMEOUT}s after its window was asked to close"
    sleep 0.05
  done
  wait "$app_pid"
  status=$?
  app_pid=""
  return "$status"
}

# Waits up to $STEP_TIMEOUT seconds for the command after $1 to succeed; $1 names what is
# awaited.
wait_until() {
  local what=$1 deadline=$((SECONDS + STEP_TIMEOUT))
  shift
  until "$@" >/dev/null 2>&1; do
    ((SECONDS < deadline)) || fail "$what not ready within ${STEP_TIMEOUT}s"
    sleep 0.05
  done
}

# Starts a D-Bus session of the test's own and the accessibility bus (with its registry) on
# it, and waits until the accessibility bus is there, so that nothing of the machine's own
# desktop is reached. Both end when the script does. Needs dbus-daemon, dbus-send and
# at-spi2-core.
start_private_accessibility_bus() {
  dbus-daemon --session --fork --nopidfile --print-address=3 --print-pid=4 \
    3>"$work/bus.address" 4>"$work/bus.pid" || fail "could not start a D-Bus session"
  DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$work/bus.address")
  # shellcheck disable=SC2034 # read by the clean-up that on_exit runs at the end
  session_bus_pid=$(head -n1 "$work/bus.pid")
  on_exit 'stop_process "$session_bus_pid"'
  export DBUS_SESSION_BUS_ADDRESS
  unset AT_SPI_BUS_ADDRESS

  "$AT_SPI_BUS_LAUNCHER" --launch-immediately >"$work/bus-launcher.log" 2>&1 &
  # shellcheck disable=SC2034 # read by the clean-up that on_exit runs at the end
  bus_launcher_pid=$!
  # The launcher takes its accessibility bus, and the registry on it, along when it ends.
  on_exit 'stop_process "$bus_launcher_pid"'
  wait_until "the accessibility bus" accessibility_bus_launched
}

accessibility_bus_launched() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.a11y.Bus | grep -q 'boolean true'
}

# Writes into folder $1 a store of three records (alice, bob and carol), so that the list
# has rows to read.
write_three_records() {
  printf '%s' '[{"keys": 1, "username": "alice", "password": 2, "inf": "mail"}, {"keys": 3, "username": "bob", "password": 4, "inf": "bank"}, {"keys": 5, "username": "carol", "password": 6, "inf": "shop"}]' \
    >"$1/kernwl.ini"
}
