#!/bin/sh
# Makes the pictures of the user's guide (docs/guide/CorvanePI3UG_files) by
# driving the built program on a virtual X display (Xvfb with Qt's xcb
# platform), as a new user would on the first day:
#
#   scripts/guide-screenshots.sh PROGRAM [FOLDER]
#
# PROGRAM is the built CorvanePI3 (build/tests/bin/CorvanePI3); FOLDER
# defaults to docs/guide/CorvanePI3UG_files.  Each picture is one window,
# reduced to a palette of 128 colours so it stays small.  The profile is a
# temporary folder: the real one is never touched.
#
# Pictures: inspector-management, inspector-details, company-information
# (only when the program asks for it at the first start), new-report,
# main-window, prepared-comments, inspection-reports, print-create-report,
# create-pdf.
#
# Needs xvfb-run, xdotool and ImageMagick (scripts/setup.sh installs them).
set -eu

program=$(readlink -f "$1")
here=$(cd "$(dirname "$0")/.." && pwd)
shots=$(readlink -f "${2:-$here/docs/guide/CorvanePI3UG_files}")

for tool in xvfb-run xdotool import convert; do
    command -v "$tool" >/dev/null 2>&1 || { echo "missing: $tool" >&2; exit 1; }
done

if [ -z "${CPI_ON_XVFB:-}" ]; then
    CPI_ON_XVFB=1 exec xvfb-run -a -s "-screen 0 1280x900x24 -noreset" sh "$0" "$program" "$shots"
fi

work=$(mktemp -d)
pid=""
cleanup() {
    [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
export XDG_CACHE_HOME="$work/cache" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR" "$shots"
chmod 700 "$XDG_RUNTIME_DIR"
export QT_QPA_PLATFORM=xcb
unset SESSION_MANAGER

fail() {
    echo "FAIL: $*" >&2
    [ -f "$work/program.log" ] && cat "$work/program.log" >&2
    exit 1
}

# The visible window whose title contains $1, in $win; fails after 30 s.
wait_window() {
    i=0
    while [ $i -lt 300 ]; do
        kill -0 "$pid" 2>/dev/null || fail "the program ended while waiting for \"$1\""
        win=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1) || true
        [ -n "$win" ] && return 0
        sleep 0.1
        i=$((i + 1))
    done
    fail "no window \"$1\" after 30 seconds"
}

# Whether a window titled $1 shows up within $2 tenths of a second.
appears() {
    i=0
    while [ $i -lt "$2" ]; do
        win=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1) || true
        [ -n "$win" ] && return 0
        sleep 0.1
        i=$((i + 1))
    done
    return 1
}

focus() {
    xdotool windowfocus --sync "$1" 2>/dev/null || xdotool windowfocus "$1"
    sleep 0.3
}

# One window as a small PNG: 128 colours, and a smaller size when that is
# still over 100 KB.
shot() {
    sleep 0.7
    import -window "$2" "$work/raw.png"
    convert "$work/raw.png" -colors 128 "PNG8:$shots/$1.png"
    if [ "$(wc -c <"$shots/$1.png")" -gt 100000 ]; then
        convert "$work/raw.png" -resize 80% -colors 96 "PNG8:$shots/$1.png"
    fi
    echo "$shots/$1.png: $(wc -c <"$shots/$1.png") bytes"
}

"$program" >"$work/program.log" 2>&1 &
pid=$!

# The first start: a new inspector.
wait_window "Inspector Management"
focus "$win"
xdotool key --clearmodifiers alt+n
wait_window "Inspector Details"
details=$win
focus "$details"
xdotool type --delay 20 "John"
xdotool key Tab
xdotool type --delay 20 "q"
xdotool key Tab
xdotool type --delay 20 "Public"
xdotool key Tab
xdotool type --delay 20 "TREC 10001"
shot inspector-details "$details"
xdotool key Return
wait_window "Inspector Management"
focus "$win"
shot inspector-management "$win"
xdotool key Return
wait_window " - John Q Public"
main=$win
xdotool windowsize "$main" 1100 760 windowmove "$main" 0 0 2>/dev/null || true

# Where the program asks for the company at the first start, its note and
# the window come first.
if appears "^Information\$" 30; then
    focus "$win"
    xdotool key --clearmodifiers Return
fi
if appears "Company Information" 20; then
    company=$win
    focus "$company"
    xdotool type --delay 20 "Public Home Inspections"
    shot company-information "$company"
    xdotool key --clearmodifiers Return
fi

# The first report, from Inspection Reports.
wait_window "Inspection Reports"
focus "$win"
xdotool key --clearmodifiers alt+n
wait_window "New Report Properties"
shot new-report "$win"
focus "$win"
xdotool key --clearmodifiers Return
sleep 1
focus "$main"
xdotool type --delay 20 "Smith"
xdotool key --clearmodifiers alt+g
sleep 0.3
xdotool key --clearmodifiers Return
sleep 0.5
xdotool type --delay 20 "The foundation is a slab on grade.  Minor cracks at the garage floor are typical of settlement.  "
xdotool key --clearmodifiers F8
xdotool type --delay 20 " Monitor for further movement."
shot main-window "$main"

xdotool key --clearmodifiers F4
wait_window "Prepared Comments/Templates"
xdotool windowsize "$win" 900 640 2>/dev/null || true
# The first comment of the folder, so its text shows below the tree.
focus "$win"
xdotool mousemove --window "$win" 250 58 click 1
shot prepared-comments "$win"
focus "$win"
xdotool key --clearmodifiers Escape
sleep 0.5

focus "$main"
xdotool key --clearmodifiers ctrl+s
sleep 0.5
xdotool key --clearmodifiers ctrl+o
wait_window "Inspection Reports"
shot inspection-reports "$win"
focus "$win"
xdotool key --clearmodifiers Escape
sleep 0.5

focus "$main"
xdotool key --clearmodifiers alt+f
sleep 0.3
xdotool key --clearmodifiers p
wait_window "Print/Create Property Inspection Report"
production=$win
shot print-create-report "$production"
focus "$production"
xdotool key --clearmodifiers alt+d
wait_window "Create Adobe Acrobat PDF File"
focus "$win"
xdotool key --clearmodifiers ctrl+a
xdotool type --delay 20 "/home/john/Documents/Smith inspection.pdf"
shot create-pdf "$win"
xdotool key --clearmodifiers Escape
sleep 0.5
focus "$production"
xdotool key --clearmodifiers Escape
sleep 0.5
echo "done: $shots"
