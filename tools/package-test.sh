#!/usr/bin/env bash
# Tests the Debian package as a user meets it:
#   tools/package-test.sh BUILD_DIR [--launcher-only]
# BUILD_DIR holds the package (package/tarnwell_*.deb, made by cpack) and the window probe.
# First the same files installed to a prefix with cmake --install; then the package, installed
# with apt on this machine (root or sudo). Each time the installed launcher starts the installed
# program offscreen with a temporary HOME, and the probe loads every example through the
# window's own buttons and file dialogs; the launcher is also started where things go wrong
# (--launcher-only stops after that, needing neither the package nor root). Then the package is
# purged and lintian checks it.
set -euo pipefail
build=$(readlink -f "${1:?usage: tools/package-test.sh BUILD_DIR}")
probe="$build/tests/package/libtarnwell-window-probe.so"
[ -f "$probe" ] || { echo "no probe at $probe"; exit 2; }
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
scratch=$(mktemp -d)
installed=false
cleanup() {
    if $installed; then $sudo apt-get purge -y -qq tarnwell >/dev/null || true; fi
    rm -rf "$scratch"
}
trap cleanup EXIT

passed=0 failed=0
check() {  # check WHAT COMMAND...
    local what=$1
    shift
    if "$@" >/dev/null 2>&1; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        echo "FAILED: $what"
    fi
}
has_line() { grep -qxF -- "$2" "$1"; }
has_match() { grep -qE -- "$2" "$1"; }
lacks_match() { ! grep -qE -- "$2" "$1"; }
same_files() { diff -r "$1" "$2"; }

# start LAUNCHER HOME REPORT: one start as the menu does it, no terminal, no display.
start() {
    env -u DISPLAY -u WAYLAND_DISPLAY HOME="$2" QT_QPA_PLATFORM=offscreen \
        TARNWELL_PROBE_REPORT="$3" LD_PRELOAD="$probe" timeout 120 $1 </dev/null
}

# A first start: the folder is made with copies of the shipped files, and every example loads
# through the window's loaders without a message box, from dialogs that open in the folder.
first_start() {  # first_start NAME LAUNCHER SHARED_DIR
    local name=$1 launcher=$2 shared=$3 home="$scratch/$1-home"
    local folder="$home/Tarnwell" report="$scratch/$1-first.report"
    mkdir -p "$home"
    check "$name: first start exits cleanly" start "$launcher" "$home" "$report"
    check "$name: the probe finished" has_line "$report" "finished "
    check "$name: no message box" lacks_match "$report" "^(message-box|error) "
    check "$name: runs in ~/Tarnwell" has_line "$report" "cwd $folder"
    check "$name: the embedded simulator answers" has_match "$report" "^simulator (CONNECTED|Connected)$"
    check "$name: the message field says where the folder is" has_match "$report" "^notice .*$folder"
    check "$name: every dialog opened in the folder" \
        test "$(grep -c "^dialog [^ ]* $folder\(/\|\$\)" "$report")" -eq 5
    check "$name: variables loaded" has_match "$report" "^count button4 0/[1-9][0-9]*$"
    for b in button5 button7 button11 button9; do
        check "$name: $b's list loaded" has_match "$report" "^count $b [1-9][0-9]*$"
    done
    check "$name: Data copied" same_files "$shared/Data" "$folder/Data"
    check "$name: examples copied" same_files "$shared/examples" "$folder/examples"
    check "$name: settings copied" cmp "$shared/tarnwell-sim.cfg" "$folder/tarnwell-sim.cfg"
    check "$name: the log says where the folder is" has_match "$folder/tarnwell.log" "^Tarnwell: your folder is $folder"
    check "$name: the console lines are in the log" has_match "$folder/tarnwell.log" "^SimVars size [1-9]"
    check "$name: the notice shows once" test ! -e "$folder/.start-notice"
}

# ---- cmake --install to a prefix ----
prefix="$scratch/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
first_start prefix "$prefix/bin/tarnwell" "$prefix/share/tarnwell"
if [ "$(id -u)" -eq 0 ]; then
    check "prefix: root gets no dialout advice" lacks_match "$scratch/prefix-home/Tarnwell/tarnwell.log" dialout
fi

# ---- the launcher when things go wrong, started as from the menu (no terminal) ----
# Stand-ins on the PATH: notify-send that records what it was asked to show (or fails, so that
# the program's own message box must show it), and a cp that fails half way as on a full disk.
tools="$scratch/tools"
mkdir -p "$tools/notify" "$tools/none" "$tools/fullcp"
printf '#!/bin/sh\necho "$@" >>"$NOTIFIED"\n' >"$tools/notify/notify-send"
printf '#!/bin/sh\nexit 1\n' >"$tools/none/notify-send"
printf '#!/bin/sh\ncase "$1" in */examples/phrases.txt) : >"$2"; echo "cp: No space left on device" >&2; exit 1;; esac\nexec /bin/cp "$@"\n' \
    >"$tools/fullcp/cp"
cp "$tools/none/notify-send" "$tools/fullcp/notify-send"
chmod +x "$tools"/*/*
launcher="$prefix/bin/tarnwell"
start_with() {  # start_with TOOLS HOME REPORT
    PATH="$1:$PATH" NOTIFIED="$2/notified" start "$launcher" "$2" "$3"
}
failed_start() {  # failed_start NAME TOOLS HOME WHY: exits with an error, says why where seen
    local report="$scratch/$1.report"
    check "$1: the start fails" not start_with "$2" "$3" "$report"
    if [ "$2" = "$tools/notify" ]; then
        check "$1: a notification says why" has_match "$3/notified" "$4"
    else
        check "$1: the program's message box says why" has_match "$report" "^message-box Tarnwell could not start: .*$4"
    fi
}
not() { ! "$@"; }

home="$scratch/is-a-file" && mkdir -p "$home" && echo "mine" >"$home/Tarnwell"
failed_start "Tarnwell a file" "$tools/notify" "$home" "Tarnwell is not a folder"
failed_start "Tarnwell a file, no notifications" "$tools/none" "$home" "Tarnwell is not a folder"
check "Tarnwell a file: kept" has_line "$home/Tarnwell" mine

home="$scratch/full-disk" && mkdir -p "$home"
failed_start "full disk" "$tools/fullcp" "$home" "cannot copy examples/phrases.txt"
check "full disk: no part of a file left" test ! -e "$home/Tarnwell/examples/phrases.txt"
check "full disk: the log says why" has_match "$home/Tarnwell/tarnwell.log" "cannot copy examples/phrases.txt"
check "full disk: the next start exits cleanly" start "$launcher" "$home" "$scratch/full-disk-2.report"
check "full disk: the next start copies the file whole" \
    cmp "$prefix/share/tarnwell/examples/phrases.txt" "$home/Tarnwell/examples/phrases.txt"

home="$scratch/prefix-home" folder="$scratch/prefix-home/Tarnwell"
printf 'garbage\n\n0123  \nnot-a-sum examples/events.txt\n' >>"$folder/.shipped.md5"
ln -sfn /nonexistent/phrases.txt "$folder/examples/Annunciator/phrases.txt"
report="$scratch/prefix-damaged.report"
check "bad record lines and a dangling link: the start exits cleanly" start "$launcher" "$home" "$report"
check "bad record lines and a dangling link: the probe finished" has_line "$report" "finished "
check "a dangling link is kept and named" has_match "$folder/tarnwell.log" "examples/Annunciator/phrases.txt is a link to something missing"
check "a dangling link is kept" test -L "$folder/examples/Annunciator/phrases.txt"
check "the record is whole again" lacks_match "$folder/.shipped.md5" garbage

# Two first starts at once (a double click on the menu entry) both come up.
for i in 1 2 3 4; do
    home="$scratch/twice-$i" && mkdir -p "$home"
    start "$launcher" "$home" "$scratch/twice-$i-a.report" &
    a=$!
    start "$launcher" "$home" "$scratch/twice-$i-b.report" &
    b=$!
    check "two starts at once ($i): the first comes up" wait "$a"
    check "two starts at once ($i): the second comes up" wait "$b"
    check "two starts at once ($i): Data copied" same_files "$prefix/share/tarnwell/Data" "$home/Tarnwell/Data"
done
if [ "${2:-}" = --launcher-only ]; then
    echo "launcher-test: $passed passed, $failed failed"
    [ "$failed" -eq 0 ]
    exit
fi

# ---- the package ----
deb=$(ls "$build"/package/tarnwell_*.deb)
echo "== apt-get install $deb"
# A package left from an earlier run would hide this one (same version) and its first install.
if dpkg-query -W tarnwell >/dev/null 2>&1; then
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq tarnwell >/dev/null
fi
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "$deb" \
    >"$scratch/install.log" 2>&1 || { cat "$scratch/install.log"; exit 1; }
installed=true
check "postinst tells about the dialout group" has_match "$scratch/install.log" "^Tarnwell: .*dialout"
for f in /usr/bin/tarnwell /usr/bin/tarnwell-virtual-panel /usr/libexec/tarnwell/tarnwell \
    /usr/share/applications/tarnwell.desktop /usr/share/icons/hicolor/scalable/apps/tarnwell.svg \
    /usr/share/doc/tarnwell/README.md /usr/share/doc/tarnwell/docs/panel.md \
    /usr/share/doc/tarnwell/copyright; do
    check "installed: $f" test -e "$f"
done
check "the virtual panel runs" /usr/bin/tarnwell-virtual-panel --help
# The FlightGear starter and the Arduino library ship with the program.
check "installed: tarnwell-flightgear" test -x /usr/bin/tarnwell-flightgear
check "tarnwell-flightgear explains itself" sh -c '/usr/bin/tarnwell-flightgear --help | grep -q start'
fw=/usr/share/tarnwell/firmware
check "installed: the Arduino library" test -f "$fw/TarnwellPanel/library.properties"
check "installed: the library's zip" test -f "$fw/TarnwellPanel.zip"
check "the zip holds the library folder" sh -c "cd '$scratch' && cmake -E tar xf '$fw/TarnwellPanel.zip' \
    && diff -r '$fw/TarnwellPanel' '$scratch/TarnwellPanel'"
check "developer documents stay in the source tree" test ! -e /usr/share/doc/tarnwell/docs/fuzzing.md
# Start it the way the menu entry does.
menu_command=$(sed -n 's/^Exec=//p' /usr/share/applications/tarnwell.desktop)
check "the menu entry runs the launcher" test "$(command -v "$menu_command")" = /usr/bin/tarnwell
first_start package "$menu_command" /usr/share/tarnwell

# Every absolute path, ~/Tarnwell path and tarnwell-* command the installed documents name exists.
doc_names() {
    grep -rhoE '(/usr/[A-Za-z0-9_./-]*[A-Za-z0-9_]|~/Tarnwell/[A-Za-z0-9_./-]*|`tarnwell-[a-z-]+[` ])' \
        /usr/share/doc/tarnwell --include='*.md' | sed 's/^`\(.*\).$/command:\1/' | sort -u
}
for name in $(doc_names); do
    case $name in
        command:*) check "the documents' command ${name#command:} exists" command -v "${name#command:}" ;;
        '~/Tarnwell/'*) check "the documents' path $name exists" \
            test -e "$scratch/package-home/Tarnwell/${name#'~/Tarnwell/'}" ;;
        *) check "the documents' path $name exists" test -e "$name" ;;
    esac
done

# A second start keeps what the user changed and brings back what the user deleted.
home="$scratch/package-home" folder="$scratch/package-home/Tarnwell"
sed -i '$d' "$folder/examples/variables.txt"  # one variable fewer
echo "frame_rate = 20" >>"$folder/tarnwell-sim.cfg"
rm "$folder/examples/sounds/gear_down.mp3"
changed=$(cat "$folder/examples/variables.txt" "$folder/tarnwell-sim.cfg" | md5sum)
report="$scratch/package-second.report"
check "second start exits cleanly" start "$menu_command" "$home" "$report"
check "second start: the probe finished" has_line "$report" "finished "
check "second start: no message box" lacks_match "$report" "^(message-box|error) "
check "second start: the changed files are kept" \
    test "$(cat "$folder/examples/variables.txt" "$folder/tarnwell-sim.cfg" | md5sum)" = "$changed"
check "second start: the program read the changed list" has_line "$report" \
    "count button4 0/$(grep -c . "$folder/examples/variables.txt")"
check "second start: a deleted file comes back" \
    cmp /usr/share/tarnwell/examples/sounds/gear_down.mp3 "$folder/examples/sounds/gear_down.mp3"
check "second start: no notice" has_line "$report" "notice "
check "second start: the first start's log kept" has_match "$folder/tarnwell.log.old" "^Tarnwell: your folder"

# A newer package: a file the user left alone follows it, a changed one is kept and named once.
echo "Tower frequency" | $sudo tee -a /usr/share/tarnwell/examples/phrases.txt >/dev/null
echo "LIGHT PANEL,bool" | $sudo tee -a /usr/share/tarnwell/examples/variables.txt >/dev/null
report="$scratch/package-third.report"
check "start after an update exits cleanly" start "$menu_command" "$home" "$report"
check "after an update: an untouched copy follows" \
    cmp /usr/share/tarnwell/examples/phrases.txt "$folder/examples/phrases.txt"
check "after an update: a changed copy is kept" \
    test "$(cat "$folder/examples/variables.txt" "$folder/tarnwell-sim.cfg" | md5sum)" = "$changed"
check "after an update: the kept copy is named" \
    has_match "$folder/tarnwell.log" "^Tarnwell: kept your examples/variables.txt"
check "start after that exits cleanly" start "$menu_command" "$home" "$scratch/fourth.report"
check "the kept copy is named only once" lacks_match "$folder/tarnwell.log" "kept your"

echo "== apt-get purge tarnwell"
check "purge" $sudo env DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq tarnwell
installed=false
check "purged: not known to dpkg" test -z "$(dpkg-query -W -f='${Status}' tarnwell 2>/dev/null | grep -v not-installed)"
for f in /usr/bin/tarnwell /usr/libexec/tarnwell /usr/share/tarnwell /usr/share/doc/tarnwell; do
    check "purged: $f" test ! -e "$f"
done
check "purge leaves the user's folder" test -f "$folder/examples/variables.txt"

echo "== lintian $(basename "$deb") ($(du -k "$deb" | cut -f1) KiB)"
if lintian --fail-on error "$deb"; then
    passed=$((passed + 1))
else
    failed=$((failed + 1))
    echo "FAILED: lintian reports errors"
fi

echo "package-test: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
