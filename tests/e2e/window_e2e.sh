#!/usr/bin/env bash
# End-to-end run of the Quillock window on its own X server, driven by real pointer clicks and
# keystrokes (XTEST, through xdotool). After every step the store file on disk is checked, and
# the clipboard is read back with xclip where a step copies something.
#
#   window_e2e.sh <path to the quillock program> <path to window.gif> <path to send_close_request>
#
# The last step closes the window as a window manager's close button does (send_close_request
# sends it WM_DELETE_WINDOW) and expects the program to exit with status 0.
#
# Needs Xvfb, xauth, xdotool and xclip (scripts/install-deps.sh --test installs them). A missing
# tool is a failure, not a skip. On failure the working folder (store, console output of the
# program, a screenshot when ImageMagick's `import` is available) is kept and its path printed.
# shellcheck disable=SC2016 # on_exit and on_failure take commands to run later, in single quotes
set -uo pipefail

readonly OVERALL_TIMEOUT=120 # seconds for the whole run, start-up and clean-up included
readonly STEP_TIMEOUT=10     # seconds to wait for one effect (window, store rewrite, clipboard)

# shellcheck source=SCRIPTDIR/../support/test_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/test_lib.sh" e2e
# shellcheck source=SCRIPTDIR/../support/real_window.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/real_window.sh"

if (($# != 3)); then
  say "usage: $0 <quillock program> <window.gif> <send_close_request>"
  exit 2
fi

# The whole run lives under one hard deadline; the inner run cleans up when it is stopped.
run_once_under_deadline "$OVERALL_TIMEOUT" QUILLOCK_E2E_INNER "$0" "$@"

program=$1
picture=$2
close_request=$3
readonly CLOSE_TIMEOUT=2 # seconds from the close request to the program's exit

missing=()
note_missing_tools Xvfb xauth xdotool xclip od
fail_if_missing
[[ -x "$program" ]] || fail "the program '$program' does not exist or is not executable"
[[ -r "$picture" ]] || fail "the background picture '$picture' is not readable"
[[ -x "$close_request" ]] || fail "the close helper '$close_request' does not exist or is not executable"
program=$(cd "$(dirname "$program")" && pwd)/$(basename "$program")

make_work_folder quillock-e2e
app_pid=""
current_step="start-up"

# On failure: what the screen showed, the store on disk and what the program wrote.
on_failure '[[ -n "${xvfb_pid:-}" ]] && command -v import >/dev/null 2>&1 && timeout 5 import -window root "$work/screen.png" >/dev/null 2>&1'
on_failure 'if [[ -f "$work/run/kernwl.ini" ]]; then say "store on disk:"; sed "s/^/    /" "$work/run/kernwl.ini" >&2; echo >&2; fi'
on_failure 'say "the program'"'"'s output:"; sed "s/^/    /" "$work/program.log" >&2 2>/dev/null'

# ---------------------------------------------------------------- X server

# A private X server that nothing else on the machine can talk to.
start_private_xvfb
mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR="$work/runtime"

# ---------------------------------------------------------------- helpers

readonly WIN_X=200 WIN_Y=200 # the client area's top-left corner on a screen without a window manager

# Control positions in the window's client area (points a few pixels inside each control).
readonly SEARCH_BOX=(180 35)
readonly USERNAME_BOX=(145 90)
readonly PASSWORD_BOX=(365 90)
readonly REMARK_BOX=(600 90)
readonly BTN_INSERT=(726 90)           # "插入数据", natural width from x = 718
readonly BTN_ALL=(573 150)             # "所有数据", natural width from x = 565
readonly BTN_COPY_PASSWORD=(573 210)   # "复制密码"
readonly BTN_DELETE=(573 270)          # "删除数据"
readonly BTN_MODIFY=(450 35)           # "修改", 80 x 40 at (410, 15)
readonly BTN_CLEAR_SEARCH=(518 35)     # "删除搜索框", natural width from x = 510
readonly BTN_CLEAR_INSERT=(618 35)     # "删除插入框", natural width from x = 610
readonly BTN_COPY_USERNAME=(855 36)    # "复制用户名", 90 x 32 at (810, 20)
readonly BTN_COPY_REMARK=(855 96)      # "复制用户信息", 90 x 32 at (810, 80)
readonly LIST_X=110                    # inside the username column of the records list
readonly FIRST_ROW_PROBE_Y=150         # below the list's heading row, inside its first row

store="$work/run/kernwl.ini"

click() { # x y, in client coordinates
  app_alive
  xdotool mousemove --sync $((WIN_X + $1)) $((WIN_Y + $2)) click 1 || fail "xdotool could not click at ($1, $2)"
}

type_text() {
  xdotool type --delay 12 -- "$1" || fail "xdotool could not type '$1'"
}

app_alive() {
  kill -0 "$app_pid" 2>/dev/null || fail "the program has exited"
}

# The program shows nothing but its main window while the flow runs: a message box here means
# an input was refused or an action failed.
no_extra_windows() {
  local windows
  windows=$(xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null | grep -vx "$main_window")
  if [[ -n "$windows" ]]; then
    local titles="" w
    for w in $windows; do titles+=" '$(xdotool getwindowname "$w" 2>/dev/null)'"; done
    fail "an unexpected window (message box?) is open:$titles"
  fi
}

store_text() { cat "$store" 2>/dev/null; }

# One record per line, in store order; the test's own texts hold no braces or quotes.
records() { store_text | grep -o '{[^{}]*}'; }
record_count() { records | grep -c . ; }
field() { # record-line member -> value without quotes
  sed -n "s/.*\"$2\": \"\{0,1\}\([^\",}]*\)\"\{0,1\}.*/\1/p" <<<"$1"
}
record_of() { records | grep -F "\"username\": \"$1\""; }
usernames_in_order() { records | while read -r r; do field "$r" username; done | paste -sd' ' -; }

wait_store_change() { # old text, what we are waiting for
  local deadline=$((SECONDS + STEP_TIMEOUT))
  while [[ "$(store_text)" == "$1" ]]; do
    app_alive
    no_extra_windows
    ((SECONDS < deadline)) || fail "the store on disk did not change within ${STEP_TIMEOUT}s after $2"
    sleep 0.05
  done
}

# Gives the program a moment to act on the events sent so far, for checks that something did
# NOT happen (a write that must not come); checks for an effect poll for it instead.
settle() { sleep 0.3; app_alive; no_extra_windows; }

store_unchanged() { # expected text, what was done
  settle
  [[ "$(store_text)" == "$1" ]] || fail "the store on disk changed after $2, which must not write it"
}

clipboard() { timeout 3 xclip -o -selection clipboard 2>/dev/null; }

wait_clipboard() { # expected text, what was done
  local deadline=$((SECONDS + STEP_TIMEOUT)) seen=""
  while :; do
    seen=$(clipboard)
    [[ "$seen" == "$1" ]] && return 0
    app_alive
    no_extra_windows
    ((SECONDS < deadline)) || fail "after $2 the clipboard holds '$seen', expected '$1'"
    sleep 0.05
  done
}

# Waits until the clipboard holds one of the given texts and prints it.
wait_clipboard_one_of() { # what was done, candidates...
  local what=$1 deadline=$((SECONDS + STEP_TIMEOUT)) seen="" c
  shift
  while :; do
    seen=$(clipboard)
    for c in "$@"; do
      [[ "$seen" == "$c" ]] && { printf '%s' "$seen"; return 0; }
    done
    app_alive
    no_extra_windows
    ((SECONDS < deadline)) || fail "after $what the clipboard holds '$seen', expected one of: $*"
    sleep 0.05
  done
}

fill_and_insert() { # username password remark
  local before
  before=$(store_text)
  click "${BTN_CLEAR_INSERT[@]}"
  click "${USERNAME_BOX[@]}"
  type_text "$1"
  click "${PASSWORD_BOX[@]}"
  type_text "$2"
  click "${REMARK_BOX[@]}"
  type_text "$3"
  click "${BTN_INSERT[@]}"
  wait_store_change "$before" "clicking 插入数据 for '$1'"
}

check_new_record() { # previous store text, username, password, remark, expected count
  local r keys masked
  [[ "$(record_count)" == "$5" ]] || fail "the store holds $(record_count) records, expected $5"
  r=$(records | tail -n1)
  [[ "$(field "$r" username)" == "$2" ]] || fail "the last record's username is '$(field "$r" username)', expected '$2'"
  [[ "$(field "$r" inf)" == "$4" ]] || fail "the last record's remark is '$(field "$r" inf)', expected '$4'"
  keys=$(field "$r" keys)
  masked=$(field "$r" password)
  [[ "$keys" =~ ^[0-9]+$ && "$masked" =~ ^[0-9]+$ ]] || fail "the new record's keys/password are not plain numbers: $r"
  store_text | grep -qF -- "$3" && fail "the password '$3' is stored in clear"
  # The records before it are kept exactly as they were.
  local old_records
  old_records=$(grep -o '{[^{}]*}' <<<"$1")
  [[ "$(records | head -n $(($5 - 1)))" == "$old_records" ]] || fail "adding '$2' changed the records already stored"
}

# ---------------------------------------------------------------- the program

mkdir "$work/run"
cp "$picture" "$work/run/window.gif"
printf '[]' >"$store"
on_exit 'stop_process "$app_pid"'
(cd "$work/run" && exec "$program") >"$work/program.log" 2>&1 &
app_pid=$!

deadline=$((SECONDS + STEP_TIMEOUT))
main_window=""
until [[ -n "$main_window" ]]; do
  app_alive
  ((SECONDS < deadline)) || fail "no window titled 'Quillock…' appeared within ${STEP_TIMEOUT}s"
  sleep 0.1
  main_window=$(xdotool search --onlyvisible --pid "$app_pid" --name '^Quillock' 2>/dev/null | head -n1)
done
geometry=$(xdotool getwindowgeometry --shell "$main_window")
eval "$geometry" # X Y WIDTH HEIGHT
[[ "$X,$Y,$WIDTH,$HEIGHT" == "$WIN_X,$WIN_Y,920,380" ]] ||
  fail "the window is at ($X, $Y) size ${WIDTH}x$HEIGHT, expected (200, 200) size 920x380"
settle

u1=amber_fox u2=basalt.owl u3=cedar-lynx
p1=Tr0ub4dor p2=kX9pl4mbq7 p3=Ztq8806w!
r1="mail box" r2="bank card" r3="home wifi"
r2_new="bank card renewed"

# ---------------------------------------------------------------- a. first record

step "a (add a first record)"
before=$(store_text)
fill_and_insert "$u1" "$p1" "$r1"
check_new_record "$before" "$u1" "$p1" "$r1" 1
settle

# ---------------------------------------------------------------- b. more records, list them

step "b (add more records and list them)"
before=$(store_text)
fill_and_insert "$u2" "$p2" "$r2"
check_new_record "$before" "$u2" "$p2" "$r2" 2
before=$(store_text)
fill_and_insert "$u3" "$p3" "$r3"
check_new_record "$before" "$u3" "$p3" "$r3" 3
settle
before=$(store_text)
click "${BTN_ALL[@]}"
store_unchanged "$before" "clicking 所有数据"
[[ "$(usernames_in_order)" == "$u1 $u2 $u3" ]] || fail "store order is '$(usernames_in_order)', expected '$u1 $u2 $u3'"

# ---------------------------------------------------------------- c. look up by the search box

step "c (copy a password looked up through the search box)"
before=$(store_text)
click "${SEARCH_BOX[@]}"
type_text "$u1"
click "${BTN_COPY_PASSWORD[@]}"
wait_clipboard "$p1" "typing '$u1' into the search box and clicking 复制密码"
click "${BTN_CLEAR_SEARCH[@]}"
store_unchanged "$before" "copying a password"

# ---------------------------------------------------------------- d. look up by a selected row

step "d (copy the password of a row selected with the mouse)"
# Where the rows lie depends on the fonts; find the borders between rows 1|2 and 2|3 by clicking
# down the list and asking the program which record each click selected. The copy buttons
# alternate so that every answer is known to be fresh (a username, then a remark, ...).
usernames=("$u1" "$u2" "$u3")
remarks=("$r1" "$r2" "$r3")
probe_row() { # y, probe number -> row index (0-based) of the record the click selected
  local y=$1 answer i
  click "$LIST_X" "$y"
  if (($2 % 2 == 0)); then
    click "${BTN_COPY_USERNAME[@]}"
    answer=$(wait_clipboard_one_of "clicking the list at y=$y and 复制用户名" "${usernames[@]}") || exit 1
    for i in 0 1 2; do [[ "$answer" == "${usernames[$i]}" ]] && echo "$i"; done
  else
    click "${BTN_COPY_REMARK[@]}"
    answer=$(wait_clipboard_one_of "clicking the list at y=$y and 复制用户信息" "${remarks[@]}") || exit 1
    for i in 0 1 2; do [[ "$answer" == "${remarks[$i]}" ]] && echo "$i"; done
  fi
  return 0
}
y=$FIRST_ROW_PROBE_Y
probe=0
row=$(probe_row "$y" "$probe") || exit 1
[[ "$row" == 0 ]] || fail "a click at y=$y in the list selected row $((row + 1)), expected the first row"
border=()
while ((${#border[@]} < 2)); do
  ((y += 2, probe += 1))
  ((y < 120 + 250)) || fail "could not find the rows of the list (last probe at y=$y)"
  row=$(probe_row "$y" "$probe") || exit 1
  if ((row == ${#border[@]} + 1)); then
    border+=("$y")
  elif ((row != ${#border[@]})); then
    fail "a click at y=$y selected row $((row + 1)), out of order"
  fi
done
row_height=$((border[1] - border[0]))
((row_height >= 12 && row_height <= 40)) || fail "implausible row height of $row_height px (borders ${border[*]})"
row_middle() { echo $((border[0] + ($1 - 2) * row_height + row_height / 2)); } # 1-based row
say "rows are $row_height px tall; row 2 starts at y=${border[0]}"
store_unchanged "$before" "selecting rows and copying usernames and remarks"

click "$LIST_X" "$(row_middle 2)"
click "${BTN_COPY_PASSWORD[@]}"
wait_clipboard "$p2" "selecting row 2 and clicking 复制密码"
store_unchanged "$before" "copying a password"

# ---------------------------------------------------------------- e. change the selected record

step "e (change the remark of the selected record)"
before=$(store_text)
old2=$(record_of "$u2")
old1=$(record_of "$u1")
old3=$(record_of "$u3")
click "${BTN_CLEAR_INSERT[@]}"
click "${REMARK_BOX[@]}"
type_text "$r2_new"
click "${BTN_MODIFY[@]}"
wait_store_change "$before" "clicking 修改"
[[ "$(record_count)" == 3 ]] || fail "the store holds $(record_count) records after the change, expected 3"
[[ "$(usernames_in_order)" == "$u1 $u3 $u2" ]] ||
  fail "store order after the change is '$(usernames_in_order)', expected the changed record last: '$u1 $u3 $u2'"
new2=$(record_of "$u2")
[[ "$(field "$new2" inf)" == "$r2_new" ]] || fail "the changed record's remark is '$(field "$new2" inf)', expected '$r2_new'"
[[ "$(field "$new2" keys)" == "$(field "$old2" keys)" && "$(field "$new2" password)" == "$(field "$old2" password)" ]] ||
  fail "changing only the remark also changed the masked password or its pad: was $old2, now $new2"
[[ "$(record_of "$u1")" == "$old1" && "$(record_of "$u3")" == "$old3" ]] || fail "the change altered other records"
[[ "$(tr -d '\n' <"$work/run/tem.ini" 2>/dev/null)" == "$old2" ]] ||
  fail "tem.ini does not hold the record as it was before the change: '$(cat "$work/run/tem.ini" 2>/dev/null)'"
# The password still unmasks to what was typed.
click "$LIST_X" "$(row_middle 2)"
click "${BTN_COPY_PASSWORD[@]}"
after_change=$(store_text)
wait_clipboard "$p2" "changing the remark and copying the record's password again"
store_unchanged "$after_change" "copying a password"

# ---------------------------------------------------------------- f. delete the changed record

step "f (delete the changed record)"
before=$(store_text)
click "${BTN_ALL[@]}"
click "$LIST_X" "$(row_middle 3)"
click "${BTN_COPY_USERNAME[@]}"
wait_clipboard "$u2" "listing again, selecting row 3 and clicking 复制用户名"
click "${BTN_DELETE[@]}"
wait_store_change "$before" "clicking 删除数据"
[[ "$(record_count)" == 2 ]] || fail "the store holds $(record_count) records after the deletion, expected 2"
[[ -z "$(record_of "$u2")" ]] || fail "the deleted record '$u2' is still in the store"
[[ "$(records)" == "$old1"$'\n'"$old3" ]] || fail "the deletion altered the other records"
settle

# ---------------------------------------------------------------- g. close the window

step "g (close the window: the program ends with status 0)"
before=$(store_text)
close_window_and_wait "$close_request" "$main_window"
status=$?
((status == 0)) || fail "the program exited with status $status after its window was closed, expected 0"
[[ "$(store_text)" == "$before" ]] || fail "closing the window changed the store"

passed
