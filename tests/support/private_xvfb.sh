# Sourced by the tests that drive a real window. start_private_xvfb starts a private X server
# on the first free display number it finds itself (-displayfd), with a fresh cookie so that
# nothing else on the machine can talk to it, waits until a client really gets through, and
# points DISPLAY, XAUTHORITY and Qt at it. It expects $work (a private folder), $STEP_TIMEOUT
# (seconds) and a fail function, and sets xvfb_pid for the caller's clean-up.
# shellcheck shell=bash disable=SC2154 # work and STEP_TIMEOUT are the caller's

start_private_xvfb() {
  local cookie display_fd deadline number
  cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
  xauth -q -f "$work/server.auth" add :0 . "$cookie" 2>/dev/null || fail "xauth could not write the server's cookie file"
  exec {display_fd}>"$work/display"
  Xvfb -displayfd "$display_fd" -auth "$work/server.auth" -nolisten tcp -noreset -screen 0 1280x800x24 \
    >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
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
