# shellcheck shell=bash
# The test scripts' own library: how they speak, name their steps, fail and clean up.
# Source it first, with the name every message starts with:
#
#   source "$(dirname "${BASH_SOURCE[0]}")/../support/test_lib.sh" NAME
#
#   say TEXT...             one line "NAME: TEXT" on the standard error stream
#   step NAME               names the step now running, and says so; failures name it
#   fail TEXT...            says "FAIL in step S: TEXT" ("FAIL: TEXT" before any step) and
#                           ends the script with status 1
#   make_work_folder NAME   creates a private folder and sets $work to it; from then on the
#                           script cleans up when it ends, however it ends (exit, fail, INT,
#                           TERM): the on_failure commands run when it did not pass, then
#                           the on_exit ones, then the folder is removed when it passed or
#                           kept, and its path said, when it did not
#   on_exit COMMAND         registers a clean-up command (a string run with eval at the end,
#                           so write '"$pid"' to take the variable's value then); the last
#                           registered runs first
#   on_failure COMMAND      registers a command that shows what went wrong, run at the end of
#                           a run that did not pass, before the on_exit ones, in the order given
#   stop_process PID        ends a process the script started (killed if it has not ended
#                           5 seconds after being asked) and collects it; nothing for ""
#   passed                  the run passed: says PASS; without it, ending is a failure (status 1
#                           where the script itself would have ended with 0)
#
# INT and TERM say which step was running and end the script with status 124.

test_lib_name=${1:?usage: source test_lib.sh NAME}
current_step=""
test_lib_passed=0
test_lib_exit_commands=()
test_lib_failure_commands=()

say() { printf '%s: %s\n' "$test_lib_name" "$*" >&2; }

step() {
  current_step=$1
  say "step $current_step"
}

fail() {
  if [[ -n "$current_step" ]]; then
    say "FAIL in step $current_step: $*"
  else
    say "FAIL: $*"
  fi
  exit 1
}

# Adds to the array `missing` each command given that is not on the PATH, or (given as a
# path) not executable; fail_if_missing then fails naming them all, so that a missing tool
# is a failure, not a skip.
note_missing_tools() {
  local tool
  for tool; do
    if [[ "$tool" == */* ]]; then
      [[ -x "$tool" ]] || missing+=("$(basename "$tool")")
    else
      command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
    fi
  done
}

fail_if_missing() {
  ((${#missing[@]} == 0)) || fail "missing: ${missing[*]} (install them with scripts/install-deps.sh --test)"
}

on_exit() { test_lib_exit_commands+=("$1"); }

on_failure() { test_lib_failure_commands+=("$1"); }

# A process that does not end within this many seconds of being asked is killed.
readonly TEST_LIB_STOP_TIMEOUT=5

stop_process() {
  local pid=${1:-} deadline stat
  [[ -n "$pid" ]] || return 0
  kill "$pid" 2>/dev/null || return 0
  # Waiting on the process itself would block for as long as it takes to end, and it may not
  # be the script's child at all (a daemon that forked): watch it instead.
  deadline=$((SECONDS + TEST_LIB_STOP_TIMEOUT))
  while stat=$(cat "/proc/$pid/stat" 2>/dev/null) && ((SECONDS < deadline)); do
    # A zombie has ended; wait below collects it. (The state follows the name, which is in parentheses.)
    stat=${stat##*) }
    [[ "${stat%% *}" == Z ]] && break
    sleep 0.05
  done
  kill -KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  return 0
}

passed() {
  test_lib_passed=1
  say "PASS"
}

test_lib_end() {
  local rc=$? i
  trap - EXIT INT TERM
  if ((!test_lib_passed)); then
    for ((i = 0; i < ${#test_lib_failure_commands[@]}; i++)); do
      eval "${test_lib_failure_commands[i]}"
    done
  fi
  for ((i = ${#test_lib_exit_commands[@]} - 1; i >= 0; i--)); do
    eval "${test_lib_exit_commands[i]}"
  done
  if ((test_lib_passed)); then
    rm -rf "$work"
  else
    say "working folder kept: $work"
    ((rc == 0)) && rc=1
  fi
  exit "$rc"
}

make_work_folder() {
  work=$(mktemp -d "${TMPDIR:-/tmp}/$1.XXXXXX") || fail "could not create a working folder"
  trap test_lib_end EXIT
  trap 'say "stopped during step: ${current_step:-start-up}"; exit 124' INT TERM
}
