#!/usr/bin/env bash
# Installs Quillock into a temporary prefix and checks it the way a desktop and a Debian system
# see it: the installed files, the desktop entry and the AppStream metadata (validated), the
# hardening of the installed program, the changelog and the manual pages (compressed as Debian
# wants them, rendered by man without a warning), the Debian package (file list, control
# fields, and no error or warning from lintian, Debian's package checker), the launcher's
# handling of its data folder (with a stand-in for the program), and finally the desktop
# entry's command started for real on a private Xvfb server with an empty home folder and no
# XDG_* variables: the window appears, the data folder is ready, and a close request ends the
# program with status 0.
#
#   install_test.sh <cmake> <cpack> <build folder> <build type> <version> <fortified: 0|1>
#                   <send_close_request> <window.gif of the source tree> <NEWS of the source tree>
#
# Needs Xvfb, xauth, xdotool, desktop-file-validate, appstreamcli, dpkg-deb, dpkg-shlibdeps,
# dpkg-parsechangelog, file, readelf, lintian and man (scripts/install-deps.sh --test installs
# them). A missing tool is a failure, not a skip. On failure the working folder is kept and its
# path printed.
# shellcheck disable=SC2016 # on_exit and on_failure take commands to run later, in single quotes
set -uo pipefail

readonly OVERALL_TIMEOUT=180 # seconds for the whole run
readonly STEP_TIMEOUT=20     # seconds to wait for one effect (the X server, the window)
readonly CLOSE_TIMEOUT=5     # seconds from the close request to the end of the program

# Spelled here on purpose, independently of the build files.
readonly APP_ID=io.github.quillock.Quillock
readonly INSTALLED_FILES="bin/quillock
bin/quillock-launch
share/applications/$APP_ID.desktop
share/doc/quillock/changelog.gz
share/doc/quillock/copyright
share/icons/hicolor/256x256/apps/$APP_ID.png
share/icons/hicolor/scalable/apps/$APP_ID.svg
share/man/man1/quillock-launch.1.gz
share/man/man1/quillock.1.gz
share/metainfo/$APP_ID.metainfo.xml
share/quillock/window.gif"
# The manual pages' NAME lines, and the caption of the button that adds a record.
readonly PROGRAM_NAME_LINE="quillock - password keeper in one small window"
readonly LAUNCHER_NAME_LINE="quillock-launch - prepare Quillock's data folder and start it there"
readonly ADD_CAPTION="插入数据"

# shellcheck source=SCRIPTDIR/../support/test_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/test_lib.sh" install
# shellcheck source=SCRIPTDIR/../support/real_window.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/real_window.sh"

if (($# != 9)); then
  say "usage: $0 <cmake> <cpack> <build folder> <build type> <version> <fortified 0|1> <send_close_request> <window.gif> <NEWS>"
  exit 2
fi

run_once_under_deadline "$OVERALL_TIMEOUT" QUILLOCK_INSTALL_INNER "$0" "$@"

cmake=$1 cpack=$2 build=$3 config=$4 version=$5 fortified=$6 close_request=$7 picture=$8 news=$9

missing=()
note_missing_tools Xvfb xauth xdotool desktop-file-validate appstreamcli dpkg dpkg-deb dpkg-shlibdeps \
  dpkg-parsechangelog file readelf od cmp stat gzip lintian man
fail_if_missing

make_work_folder quillock-install
prefix=$work/prefix
app_pid=""
current_step="start-up"
on_failure '[[ -s "$work/program.log" ]] && { say "the program'"'"'s output:"; sed "s/^/    /" "$work/program.log" >&2; }'

# Runs a command quietly; on failure shows its output and fails.
run_logged() { # log name, command...
  local log="$work/$1.log"
  shift
  "$@" >"$log" 2>&1 || { sed 's/^/    /' "$log" >&2; fail "'$*' failed"; }
}

mode_of() { stat -c %a "$1"; }

# The program is hardened: a position-independent executable, all relocations bound at start-up
# and then made read-only, stack canaries, and (in optimised builds) the checked variants of the
# C library's memory and string calls.
check_hardened() { # program, what it is
  local headers dynamic segments symbols
  headers=$(readelf -hW "$1") || fail "readelf cannot read $2"
  dynamic=$(readelf -dW "$1")
  segments=$(readelf -lW "$1")
  symbols=$(readelf -sW --dyn-syms "$1")
  grep -Eq 'Type:[[:space:]]+DYN' <<<"$headers" || fail "$2 is not position-independent: $(grep Type: <<<"$headers")"
  grep -Eq '\(FLAGS_1\).*\bPIE\b' <<<"$dynamic" || fail "$2 is not marked as a PIE executable"
  grep -Eq '\(FLAGS\).*\bBIND_NOW\b' <<<"$dynamic" || fail "$2 does not bind its symbols at start-up (no BIND_NOW)"
  grep -Eq '\(FLAGS_1\).*\bNOW\b' <<<"$dynamic" || fail "$2 is not linked with -z now"
  grep -q 'GNU_RELRO' <<<"$segments" || fail "$2 has no read-only relocation segment (GNU_RELRO)"
  grep -q '__stack_chk_fail' <<<"$symbols" || fail "$2 has no stack canaries (__stack_chk_fail)"
  if ((fortified)); then
    grep -Eq '__[a-z0-9_]+_chk@' <<<"$(grep -v __stack_chk_fail <<<"$symbols")" ||
      fail "$2 calls no checked (_FORTIFY_SOURCE) C library function"
  fi
  file -b "$1" | grep -q 'pie executable' || fail "file does not call $2 a pie executable: $(file -b "$1")"
}

# Compressed as Debian wants it: gzip at its best compression (XFL 2), with neither the
# original name (FLG 0) nor a time stamp (MTIME 0), so that the same sources give the same bytes.
check_gzip_9n() { # file
  local header
  gzip -t "$1" 2>/dev/null || fail "$1 is not a sound gzip file"
  header=$(od -An -tu1 -N9 "$1" | tr -s ' \n' ' ')
  [[ "$header" == " 31 139 8 0 0 0 0 0 2 " ]] || fail "$1 is not compressed with gzip -9n (header:$header)"
}

# The words of a text, with list markers ("- " or "* " at the start of a line) left out.
words_of() { sed -E 's/^[[:space:]]*[-*] //' | tr -s ' \n' ' ' | sed -E 's/^ //; s/ $//'; }

# A manual page as man shows it on a terminal of the given width; its messages go to
# $work/man.log.
render_page() { # locale, width, page file
  LC_ALL=$1 MANWIDTH=$2 man --warnings -l "$3" 2>"$work/man.log"
}

# ---------------------------------------------------------------- install

step "install into a temporary prefix"
run_logged install "$cmake" --install "$build" --config "$config" --prefix "$prefix"
found=$(cd "$prefix" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort)
[[ "$found" == "$INSTALLED_FILES" ]] ||
  fail "the installed files differ from the expected ones:"$'\n'"$(diff <(echo "$INSTALLED_FILES") <(echo "$found"))"
for f in bin/quillock bin/quillock-launch; do
  [[ -x "$prefix/$f" ]] || fail "$f is not executable"
done
cmp -s "$picture" "$prefix/share/quillock/window.gif" || fail "the installed window.gif differs from the source tree's"
grep -q '^MIT License' "$prefix/share/doc/quillock/copyright" || fail "the installed licence is not the MIT licence"
# A 256 x 256 PNG: the signature, then the width and height of the header chunk.
[[ "$(od -An -tu1 -N24 "$prefix/share/icons/hicolor/256x256/apps/$APP_ID.png" | tr -s ' \n' ' ')" == \
  " 137 80 78 71 13 10 26 10 0 0 0 13 73 72 68 82 0 0 1 0 0 0 1 0 " ]] || fail "the PNG icon is not a 256 x 256 PNG"
grep -q '<svg' "$prefix/share/icons/hicolor/scalable/apps/$APP_ID.svg" || fail "the scalable icon is not an SVG"

step "hardening of the installed program"
check_hardened "$prefix/bin/quillock" "the installed program"

# ---------------------------------------------------------------- changelog and manual pages

step "changelog"
check_gzip_9n "$prefix/share/doc/quillock/changelog.gz"
gzip -dc "$prefix/share/doc/quillock/changelog.gz" >"$work/changelog"
changelog_field() { dpkg-parsechangelog -l "$work/changelog" -S "$1"; }
[[ "$(changelog_field Source)" == quillock ]] || fail "the changelog is of '$(changelog_field Source)', expected quillock"
[[ "$(changelog_field Version)" == "$version" ]] ||
  fail "the changelog's newest version is '$(changelog_field Version)', expected '$version'"
[[ "$(changelog_field Distribution)" == unstable ]] || fail "the changelog's distribution is '$(changelog_field Distribution)'"
# The items' lines stay within 80 columns; the signature lines may not.
long_lines=$(awk '!/^ -- / && length($0) > 80' "$work/changelog")
[[ -z "$long_lines" ]] || fail "the changelog has lines over 80 columns:"$'\n'"$long_lines"
# The newest entry says what NEWS says of this version, word for word.
news_items=$(awk -v heading="$version (" '
  index($0, heading) == 1 { found = 1; next }
  found && /^[0-9][^ ]* \([0-9-]+\)$/ { exit }
  found && !/^-+$/ { print }' "$news" | words_of)
changelog_items=$(awk 'NR > 1 && /^ -- / { exit } NR > 1 { print }' "$work/changelog" | words_of)
[[ -n "$news_items" ]] || fail "NEWS has no items for version $version"
[[ "$changelog_items" == "$news_items" ]] ||
  fail "the changelog's newest entry differs from NEWS:"$'\n'"$changelog_items"$'\n'"NEWS:"$'\n'"$news_items"

step "manual pages"
man_dir=$prefix/share/man/man1
for page in quillock quillock-launch; do
  file=$man_dir/$page.1.gz
  check_gzip_9n "$file"
  # Rendered without a warning on a UTF-8 terminal and on a plain ASCII one (the C locale).
  for locale in C.UTF-8 C; do
    render_page "$locale" 80 "$file" >"$work/$page.$locale.txt" ||
      fail "man cannot render $page.1 in the $locale locale:"$'\n'"$(cat "$work/man.log")"
    [[ ! -s "$work/man.log" ]] || fail "man warns about $page.1 in the $locale locale:"$'\n'"$(cat "$work/man.log")"
  done
  ! LC_ALL=C grep -n '[^[:print:][:space:]]' "$work/$page.C.txt" >"$work/man.log" ||
    fail "$page.1 shows characters an ASCII terminal cannot show:"$'\n'"$(cat "$work/man.log")"
done
# What each page must tell, in lines wide enough that nothing is broken or hyphenated.
# The tilde, the dollar sign and the typographic quotation marks are the pages' own, literally.
program_page=$(render_page C.UTF-8 400 "$man_dir/quillock.1.gz")
# shellcheck disable=SC2088,SC2016,SC1111
for expected in "$PROGRAM_NAME_LINE" SYNOPSIS "EXIT STATUS" FILES SECURITY kernwl.ini tem.ini window.gif \
  '~/.local/share/quillock' '$XDG_DATA_HOME/quillock' "“$ADD_CAPTION” (add)" "Masking is not encryption." \
  "What it does not protect against:"; do
  grep -qF -- "$expected" <<<"$program_page" || fail "the manual page of quillock lacks '$expected'"
done
grep -qF '"add"' "$work/quillock.C.txt" || fail "on an ASCII terminal, quillock's page does not name the add button"
launcher_page=$(render_page C.UTF-8 400 "$man_dir/quillock-launch.1.gz")
# shellcheck disable=SC2088
for expected in "$LAUNCHER_NAME_LINE" "quillock-launch [folder]" XDG_DATA_HOME HOME "EXIT STATUS" kernwl.ini \
  window.gif tem.ini '~/.local/share/quillock' "mode 700" "mode 600"; do
  grep -qF -- "$expected" <<<"$launcher_page" || fail "the manual page of quillock-launch lacks '$expected'"
done
# man finds both pages by name under the installation's share/man.
[[ "$(MANPATH=$prefix/share/man man -w quillock)" == "$man_dir/quillock.1.gz" ]] ||
  fail "man -w quillock finds '$(MANPATH=$prefix/share/man man -w quillock 2>&1)', expected $man_dir/quillock.1.gz"
MANPATH=$prefix/share/man LC_ALL=C.UTF-8 MANWIDTH=80 man quillock-launch 2>&1 | grep -qF "$LAUNCHER_NAME_LINE" ||
  fail "man quillock-launch does not show the launcher's page"

# ---------------------------------------------------------------- desktop entry and metadata

step "desktop entry"
desktop=$prefix/share/applications/$APP_ID.desktop
# Hints are left out: a security program's entry gets one that asks for a second main
# category, which would make it appear twice in the menu.
validation=$(desktop-file-validate --no-hints "$desktop" 2>&1) || fail "desktop-file-validate failed:"$'\n'"$validation"
[[ -z "$validation" ]] || fail "desktop-file-validate reports:"$'\n'"$validation"
entry_value() { sed -n "s/^$1=//p" "$desktop"; }
for expected in "Type=Application" "Name=Quillock" "Exec=quillock-launch" "Icon=$APP_ID" "Terminal=false" \
  "Categories=Utility;Security;" "StartupWMClass=quillock"; do
  grep -qxF -- "$expected" "$desktop" || fail "the desktop entry lacks the line '$expected'"
done
for key in 'Name\[zh_CN\]' Comment 'Comment\[zh_CN\]'; do
  [[ -n "$(entry_value "$key")" ]] || fail "the desktop entry has no ${key//\\/}"
done

step "AppStream metadata"
metainfo=$prefix/share/metainfo/$APP_ID.metainfo.xml
validation=$(appstreamcli validate --no-net "$metainfo" 2>&1) || fail "appstreamcli validate failed:"$'\n'"$validation"
for expected in "<id>$APP_ID</id>" '<metadata_license>CC0-1.0</metadata_license>' \
  '<project_license>MIT</project_license>' "<launchable type=\"desktop-id\">$APP_ID.desktop</launchable>" \
  '<content_rating type="oars-1.1"' "<release version=\"$version\"" '<name xml:lang="zh_CN">' \
  '<summary xml:lang="zh_CN">' '<p xml:lang="zh_CN">'; do
  grep -qF -- "$expected" "$metainfo" || fail "the metadata lacks '$expected'"
done

# ---------------------------------------------------------------- Debian package

step "Debian package"
run_logged cpack "$cpack" -G DEB -C "$config" -B "$work/package" --config "$build/CPackConfig.cmake"
deb=$work/package/quillock_${version}_$(dpkg --print-architecture).deb
[[ -f "$deb" ]] || fail "cpack made no $(basename "$deb"); it made: $(ls "$work/package")"
listing=$(dpkg-deb -c "$deb") || fail "dpkg-deb cannot list the package"
packaged=$(awk '$1 !~ /^d/ { sub(/^\.\/usr\//, "", $6); print $6 }' <<<"$listing" | LC_ALL=C sort)
[[ "$packaged" == "$INSTALLED_FILES" ]] ||
  fail "the package's files differ from the expected ones:"$'\n'"$(diff <(echo "$INSTALLED_FILES") <(echo "$packaged"))"
while read -r perms owner _ _ _ path; do
  case $path in
    ./usr/bin/*) [[ "$perms" == -rwxr-xr-x ]] || fail "$path is packed as $perms" ;;
    *) [[ "$perms" == -rw-r--r-- ]] || fail "$path is packed as $perms" ;;
  esac
  [[ "$owner" == root/root ]] || fail "$path is owned by $owner in the package"
done < <(awk '$1 !~ /^d/' <<<"$listing")
field() { dpkg-deb -f "$deb" "$1"; }
[[ "$(field Package)" == quillock ]] || fail "the package is named '$(field Package)'"
[[ "$(field Version)" == "$version" ]] || fail "the package's version is '$(field Version)', expected '$version'"
[[ "$(field Section)" == utils ]] || fail "the package's section is '$(field Section)', expected 'utils'"
maintainer_form='^[^<]+ <[^@>]+@[^>]+>$'
[[ "$(field Maintainer)" =~ $maintainer_form ]] || fail "the maintainer '$(field Maintainer)' is not 'Name <address>'"
[[ -n "$(field Description)" ]] || fail "the package has no description"
depends=$(field Depends)
# The font the window's Chinese texts need, Qt's own translations, the exact Qt whose private
# interfaces the program uses, and the libraries read from the program itself, each with
# the lowest version it needs.
for dependency in 'fonts-wqy-zenhei' 'qt6-translations-l10n' 'qt6-base-abi \(= [0-9.]+\)' 'libqt6widgets6 \(>= [0-9.]+\)' 'libqt6core6 \(>= [0-9.]+\)' \
  'libsodium[0-9]+ \(>= [0-9.]+\)' 'libboost-json[0-9.]+ \(>= [0-9.]+\)' 'libc6 \(>= [0-9.]+\)'; do
  grep -Eq "(^|, )$dependency(,|$)" <<<"$depends" || fail "Depends lacks '$dependency': $depends"
done
mkdir "$work/unpacked"
dpkg-deb -x "$deb" "$work/unpacked" || fail "dpkg-deb cannot unpack the package"
check_hardened "$work/unpacked/usr/bin/quillock" "the packaged program"
for f in bin/quillock-launch share/doc/quillock/changelog.gz share/man/man1/quillock.1.gz \
  share/man/man1/quillock-launch.1.gz; do
  cmp -s "$prefix/$f" "$work/unpacked/usr/$f" || fail "the packaged $f differs from the installed one"
done
[[ "$(changelog_field Maintainer)" == "$(field Maintainer)" ]] ||
  fail "the changelog is signed by '$(changelog_field Maintainer)', the package by '$(field Maintainer)'"
# Each line of the long description is indented by one space in the control file.
long_lines=$(field Description | awk 'NR > 1 && length($0) > 80')
[[ -z "$long_lines" ]] || fail "the package's description has lines over 80 columns:"$'\n'"$long_lines"

step "lintian"
# Debian's package checker: no error and no warning; informational tags may stay.
lintian_options=(--fail-on "error,warning" --tag-display-limit 0)
((EUID == 0)) && lintian_options+=(--allow-root)
lintian "${lintian_options[@]}" "$deb" >"$work/lintian.log" 2>&1
lintian_status=$?
reported=$(grep -E '^[EW]: ' "$work/lintian.log")
[[ -z "$reported" ]] || fail "lintian reports:"$'\n'"$reported"
((lintian_status == 0)) || fail "lintian failed with status $lintian_status:"$'\n'"$(cat "$work/lintian.log")"

# ---------------------------------------------------------------- the launcher's data folder

# The installation moved elsewhere, reached through a link from another folder, with a
# stand-in for the program that notes where it was started and with how many arguments.
step "launcher (with a stand-in program)"
mkdir "$work/moved" "$work/links"
cp -a "$prefix" "$work/moved/prefix"
ln -s "$work/moved/prefix/bin/quillock-launch" "$work/links/quillock-launch"
cat >"$work/moved/prefix/bin/quillock" <<'EOF'
#!/bin/bash
printf '%s\n%s\n' "$(pwd -P)" "$#" >"$QUILLOCK_TEST_NOTE"
EOF
chmod 755 "$work/moved/prefix/bin/quillock"
note=$work/started

launch() { # [VAR=value...] -- [arguments...]; runs from $work/cwd with a fresh, empty home
  local assignments=()
  while [[ "$1" != -- ]]; do assignments+=("$1"); shift; done
  shift
  rm -rf "${work:?}/home" "$note"
  mkdir -p "$work/home" "$work/cwd"
  local unset_xdg=() variable
  for variable in $(compgen -e | grep '^XDG_'); do unset_xdg+=(-u "$variable"); done
  (cd "$work/cwd" && env "${unset_xdg[@]}" HOME="$work/home" \
    QUILLOCK_TEST_NOTE="$note" "${assignments[@]}" "$work/links/quillock-launch" "$@") \
    >"$work/launcher.log" 2>&1
}
started_in() { # folder: the stand-in ran there, with no arguments
  [[ -f "$note" ]] || fail "the launcher did not start the program: $(cat "$work/launcher.log")"
  [[ "$(sed -n 1p "$note")" == "$(cd "$1" && pwd -P)" ]] || fail "the program was started in '$(sed -n 1p "$note")', expected '$1'"
  [[ "$(sed -n 2p "$note")" == 0 ]] || fail "the program was given $(sed -n 2p "$note") arguments, expected none"
}
prepared() { # folder: created owner-only, with the picture and an owner-only empty store
  [[ -d "$1" ]] || fail "the data folder $1 was not created"
  [[ "$(mode_of "$1")" == 700 ]] || fail "the new data folder has mode $(mode_of "$1"), expected 700"
  cmp -s "$picture" "$1/window.gif" || fail "window.gif was not copied into $1"
  [[ "$(cat "$1/kernwl.ini" 2>/dev/null)" == "[]" ]] || fail "the new store holds '$(cat "$1/kernwl.ini" 2>/dev/null)', expected '[]'"
  [[ "$(mode_of "$1/kernwl.ini")" == 600 ]] || fail "the new store has mode $(mode_of "$1/kernwl.ini"), expected 600"
  started_in "$1"
}

launch -- || fail "the launcher failed with no XDG_DATA_HOME: $(cat "$work/launcher.log")"
prepared "$work/home/.local/share/quillock"

launch XDG_DATA_HOME="$work/home/data" -- || fail "the launcher failed with XDG_DATA_HOME set"
prepared "$work/home/data/quillock"
[[ ! -e "$work/home/.local" ]] || fail "the launcher used ~/.local/share although XDG_DATA_HOME is set"

launch XDG_DATA_HOME=relative/data -- || fail "the launcher failed with a relative XDG_DATA_HOME"
prepared "$work/home/.local/share/quillock"
[[ ! -e "$work/cwd/relative" ]] || fail "the launcher used a relative XDG_DATA_HOME, which must be ignored"

rm -rf "$work/cwd/my folder"
launch XDG_DATA_HOME="$work/home/data" -- "my folder" || fail "the launcher failed with a folder argument"
prepared "$work/cwd/my folder"
[[ ! -e "$work/home/data" ]] || fail "the launcher prepared XDG_DATA_HOME although a folder was named"

# A folder in use: its store (a record, a mode of its own), picture and mode stay as they were.
existing=$work/cwd/existing
mkdir -m 750 "$existing"
printf '[{"keys": 1, "username": "u", "password": 2, "inf": "r"}]' >"$existing/kernwl.ini"
chmod 640 "$existing/kernwl.ini"
printf 'not the picture' >"$existing/window.gif"
cp -p "$existing/kernwl.ini" "$work/store.before"
before=$(stat -c '%i %a %s %Y' "$existing" "$existing/kernwl.ini" "$existing/window.gif")
launch -- "$existing" || fail "the launcher failed on a folder in use: $(cat "$work/launcher.log")"
cmp -s "$work/store.before" "$existing/kernwl.ini" || fail "the launcher changed an existing store"
[[ "$(stat -c '%i %a %s %Y' "$existing" "$existing/kernwl.ini" "$existing/window.gif")" == "$before" ]] ||
  fail "the launcher touched a folder in use (inode, mode, size or time changed)"
[[ "$(cat "$existing/window.gif")" == "not the picture" ]] || fail "the launcher replaced an existing window.gif"
started_in "$existing"

# A store name that is a dangling link is neither followed nor replaced.
linked=$work/cwd/linked
mkdir "$linked" "$work/elsewhere"
ln -s "$work/elsewhere/kernwl.ini" "$linked/kernwl.ini"
launch -- "$linked" || fail "the launcher failed on a folder whose store is a dangling link"
[[ -L "$linked/kernwl.ini" && ! -e "$work/elsewhere/kernwl.ini" ]] || fail "the launcher followed or replaced a dangling store link"
started_in "$linked"

# Refusals: nothing is started.
printf 'a file' >"$work/cwd/plain"
launch -- "$work/cwd/plain" && fail "the launcher accepted a plain file as its folder"
[[ ! -e "$note" && "$(cat "$work/cwd/plain")" == "a file" ]] || fail "the launcher went on with a plain file as its folder"
launch -- one two && fail "the launcher accepted two arguments"
[[ ! -e "$note" ]] || fail "the launcher started the program with two arguments"
launch -- --no-such-option && fail "the launcher accepted an unknown option"
[[ ! -e "$note" && ! -e "$work/cwd/--no-such-option" ]] || fail "the launcher took an unknown option for a folder"
launch HOME= -- && fail "the launcher went on without HOME or XDG_DATA_HOME"
[[ ! -e "$note" ]] || fail "the launcher started the program without HOME or XDG_DATA_HOME"

# ---------------------------------------------------------------- the installed program for real

step "X server"
start_private_xvfb

step "start the desktop entry's command with an empty home and no XDG_* variables"
exec_line=$(entry_value Exec)
[[ "$exec_line" =~ ^[A-Za-z0-9._/-]+$ ]] || fail "the Exec line '$exec_line' is not a plain command"
rm -rf "${work:?}/home"
mkdir "$work/home"
for variable in $(compgen -e | grep '^XDG_'); do unset "$variable"; done
export HOME=$work/home
export PATH="$prefix/bin:$PATH"
on_exit 'stop_process "$app_pid"'
(cd "$HOME" && exec "$exec_line") >"$work/program.log" 2>&1 &
app_pid=$!

deadline=$((SECONDS + STEP_TIMEOUT))
main_window=""
until [[ -n "$main_window" ]]; do
  kill -0 "$app_pid" 2>/dev/null || fail "the program exited before its window appeared"
  ((SECONDS < deadline)) || fail "no window titled 'Quillock…' appeared within ${STEP_TIMEOUT}s"
  sleep 0.1
  main_window=$(xdotool search --onlyvisible --pid "$app_pid" --name '^Quillock' 2>/dev/null | head -n1)
done
xdotool search --onlyvisible --class '^quillock$' 2>/dev/null | grep -qx "$main_window" ||
  fail "the window's class does not match the desktop entry's StartupWMClass 'quillock'"

data=$HOME/.local/share/quillock
# The program makes itself undumpable, which hides these from anyone but root.
if cwd=$(readlink "/proc/$app_pid/cwd" 2>/dev/null); then
  [[ "$cwd" == "$data" ]] || fail "the program works in '$cwd', expected '$data'"
  [[ "$(readlink "/proc/$app_pid/exe")" == "$prefix/bin/quillock" ]] ||
    fail "the running program is '$(readlink "/proc/$app_pid/exe")', expected the installed $prefix/bin/quillock"
  ! tr '\0' '\n' <"/proc/$app_pid/environ" | grep -q '^XDG_' || fail "the program was started with XDG_* variables"
else
  say "(not root: the program's folder and environment cannot be seen)"
fi
[[ -d "$data" && "$(mode_of "$data")" == 700 ]] || fail "the data folder $data is missing or not of mode 700"
cmp -s "$picture" "$data/window.gif" || fail "the data folder holds no window.gif"
[[ "$(cat "$data/kernwl.ini" 2>/dev/null)" == "[]" ]] || fail "the data folder's store holds '$(cat "$data/kernwl.ini" 2>/dev/null)', expected '[]'"
[[ "$(mode_of "$data/kernwl.ini")" == 600 ]] || fail "the store has mode $(mode_of "$data/kernwl.ini"), expected 600"

step "close the window"
close_window_and_wait "$close_request" "$main_window"
status=$?
((status == 0)) || fail "the program ended with status $status after its window was closed, expected 0"
[[ "$(cat "$data/kernwl.ini")" == "[]" ]] || fail "closing the window changed the store"

passed
