#!/bin/sh
# The first start of a new user, on a real X display (Xvfb with Qt's xcb
# platform): faults of window and dialog lifetimes that the offscreen
# platform hides show here.
#
#   first-start-xcb.sh PROGRAM XBTOOL [SCREENSHOT_FOLDER]
#
# On a fresh profile the Inspector Management window must appear; New...,
# the inspector's first name, initial and last name, OK, OK; then the main
# window must show " - John Q Public" in its caption.  The program is then
# killed, as a crash or power cut would end it; the next start must go
# straight to the main window with the same inspector and end cleanly
# through File > Exit (Inspection Reports, with no report yet, is
# cancelled).  The start after that creates the first report from
# Inspection Reports; a change typed into the client's name survives a page
# switch, a comment typed into a section is copied to the summary (the
# prepared comments window opened and closed on the way), both
# survive a save and an exit, and the next start shows the report at once.
# There Print/Create Report opens its window, whose preview starts on the
# first page and closes again, and whose Create PDF writes the report to the
# file typed into its box.
# Screenshots of each step go to SCREENSHOT_FOLDER when given.
#
# Exit 0 passed, 1 failed, 77 skipped (no Xvfb, xdotool, ImageMagick or
# pdftotext outside CI).
set -eu

program=$1
xbtool=$2
shots=${3:-}

missing=""
for tool in xvfb-run xdotool import compare pdftotext unzip; do
    command -v "$tool" >/dev/null 2>&1 || missing="$missing $tool"
done
if [ -n "$missing" ]; then
    if [ -n "${CI:-}" ]; then
        echo "FAIL: missing$missing (scripts/setup.sh installs them)"
        exit 1
    fi
    echo "SKIP: missing$missing"
    exit 77
fi

if [ -z "${CPI_ON_XVFB:-}" ]; then
    # -noreset: an X server resets when its last client goes, and a start
    # right after the program was killed would meet a server in reset.
    CPI_ON_XVFB=1 exec xvfb-run -a -s "-screen 0 1280x900x24 -noreset" sh "$0" "$@"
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
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
export QT_QPA_PLATFORM=xcb
unset SESSION_MANAGER

fail() {
    echo "FAIL: $*" >&2
    shot failure
    exit 1
}

shot() {
    [ -n "$shots" ] || return 0
    mkdir -p "$shots"
    import -window root "$shots/$1.png" 2>/dev/null || true
}

start() {
    "$program" >"$work/program.log" 2>&1 &
    pid=$!
}

# Whether the program still runs (a crashed child stays a zombie until it
# is waited for, and kill -0 still reaches a zombie).
running() {
    [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null \
        && [ "$(ps -o stat= -p "$pid" 2>/dev/null | cut -c1)" != "Z" ]
}

# Waits for a visible window whose title contains $1 and sets win to its
# id; fails when the program ends first or after 30 seconds.
wait_window() {
    i=0
    while [ $i -lt 300 ]; do
        if ! running; then
            wait "$pid" && rc=0 || rc=$?
            pid=""
            fail "the program ended with exit code $rc while waiting for \"$1\"; its output:
$(cat "$work/program.log")"
        fi
        win=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1) || true
        if [ -n "$win" ]; then
            return 0
        fi
        sleep 0.1
        i=$((i + 1))
    done
    fail "no window \"$1\" after 30 seconds"
}

# Gives a window the keyboard (there is no window manager on Xvfb).
focus() {
    xdotool windowfocus --sync "$1" 2>/dev/null || xdotool windowfocus "$1"
    sleep 0.3
}

# Ends the program through File > Exit and waits for a clean end.
exit_program() {
    focus "$1"
    xdotool key --clearmodifiers alt+f
    sleep 0.3
    xdotool key --clearmodifiers x
    i=0
    while running && [ $i -lt 200 ]; do
        sleep 0.1
        i=$((i + 1))
    done
    running && fail "the program did not end after File > Exit"
    wait "$pid" && rc=0 || rc=$?
    pid=""
    [ "$rc" -eq 0 ] || fail "the program ended with exit code $rc; its output:
$(cat "$work/program.log")"
}

caption=" - John Q Public"
company_pending=1
settings="$XDG_DATA_HOME/CorvanePI/CorvanePIGlobalSettings.ini"

# Starts the program again and expects the main window of the same inspector
# at once, without the inspector choice.  Without a last report the
# Inspection Reports window comes up too; it is cancelled unless $2 is
# "keep".
expect_straight_start() {
    start
    wait_window "$caption"
    main=$win
    if xdotool search --onlyvisible --name "Inspector Management" >/dev/null 2>&1; then
        fail "the start asked for the inspector again"
    fi
    if [ "${3:-}" = crashed ]; then
        # The offer to pack and repair after a crash; No.
        wait_window "Warning"
        sleep 0.5
        shot "$1-repair-offer"
        focus "$win"
        xdotool key --clearmodifiers Escape
        sleep 0.5
    fi
    if [ -n "$company_pending" ]; then
        # No company name yet: its note, then Company Information, where
        # the name typed is stored, so the later starts do not ask.
        wait_window "^Information\$"
        sleep 0.3
        shot "$1-company-note"
        focus "$win"
        xdotool key --clearmodifiers Return
        wait_window "^Company Information\$"
        sleep 0.3
        focus "$win"
        xdotool type --delay 30 "Public Home Inspections"
        shot "$1-company"
        xdotool key --clearmodifiers Return
        sleep 0.5
        company_pending=""
    fi
    if [ "${2:-}" = reports ] || [ "${2:-}" = keep ]; then
        wait_window "Inspection Reports"
        sleep 0.5
        shot "$1-reports"
        if [ "$2" = reports ]; then
            focus "$win"
            xdotool key --clearmodifiers Escape
            sleep 0.5
        fi
    fi
    sleep 3
    shot "$1"
    win=$main
}

# 1. The first start: choose a new inspector.
start
wait_window "Inspector Management"
sleep 0.5
shot 1-inspector-management
focus "$win"
xdotool key --clearmodifiers alt+n
wait_window "Inspector Details"
sleep 0.3
focus "$win"
xdotool type --delay 30 "John"
xdotool key Tab
xdotool type --delay 30 "q"
xdotool key Tab
xdotool type --delay 30 "Public"
shot 2-inspector-details
xdotool key Return
sleep 0.5
wait_window "Inspector Management"
focus "$win"
shot 3-inspector-chosen
xdotool key Return
wait_window "$caption"
shot 4-main-window
# The program dies right after the choice, as in a power cut: what was
# chosen must have reached the disk.
running || fail "the program ended after the main window appeared"
{ kill -9 "$pid" && wait "$pid"; } 2>/dev/null || true
pid=""

# 2. The next start goes straight to the main window; it offers a pack and
# repair (declined), asks for the company, and as no report was chosen,
# Inspection Reports comes up and is cancelled; File > Exit ends it.  The declined repair leaves the
# crash on record (AbnormalEnd).
expect_straight_start 5-after-a-crash reports crashed
exit_program "$win"
grep -q "^AbnormalEnd=1" "$settings" || fail "the crash before the last run was forgotten ($settings)"

# 3. With the crash cleared, as a pack and repair does: the first report,
# created from Inspection Reports with its automatic number; the caret waits
# in the client's last
# name; a move to another page through the Goto menu keeps the change; a
# save and an exit record a clean end.
sed -i 's/^AbnormalEnd=1/AbnormalEnd=0/' "$settings"
expect_straight_start 6-first-report keep
focus "$win"
xdotool key --clearmodifiers alt+n
wait_window "New Report Properties"
sleep 0.5
# The number comes from the default format: the initials, the date and a
# counter.
shot 7-new-report
focus "$win"
xdotool key --clearmodifiers Return
sleep 1
xdotool search --onlyvisible --name "Inspection Reports" >/dev/null 2>&1 \
    && fail "Inspection Reports stayed open after the new report"
win=$main
focus "$win"
xdotool type --delay 30 "Smith"
xdotool key --clearmodifiers alt+g
sleep 0.3
xdotool key --clearmodifiers Return
sleep 0.5
shot 8-changed-and-switched
# The Goto menu's first item is Foundations, whose comment has the caret: a
# finding with a check box, copied to the summary (Shift+F4), which the
# tree's type-ahead then shows.
xdotool type --delay 30 "Foundation slab has minor cracks at the garage.  "
xdotool key --clearmodifiers F8
xdotool type --delay 30 "Monitored"
sleep 0.5
shot 9-section-comment
# F4: the prepared comments window on the page's folder (the starter
# library's Foundations comments); Escape closes it.
xdotool key --clearmodifiers F4
wait_window "Prepared Comments/Templates"
sleep 0.5
shot 9b-prepared-comments
focus "$win"
xdotool key --clearmodifiers Escape
sleep 0.5
win=$main
focus "$win"
xdotool key --clearmodifiers shift+F4
sleep 0.5
xdotool mousemove --window "$win" 40 300 click 1
sleep 0.3
xdotool type --delay 50 "Summary"
sleep 1
shot 10-summary-page
xdotool key --clearmodifiers ctrl+s
sleep 0.5
exit_program "$win"
grep -q "^AbnormalEnd=0" "$settings" || fail "the last run did not record a clean end in $settings"
reports=$(find "$XDG_DATA_HOME/CorvanePI" -iname db_pireports.dbf | head -n 1)
[ -n "$reports" ] || fail "no report table below $XDG_DATA_HOME/CorvanePI"
# The dump holds text fields in base64, blanks included.
"$xbtool" dump "$reports" | grep -o '"[A-Za-z0-9+/=]\{8,\}"' | tr -d '"' \
    | while read -r v; do printf '%s' "$v" | base64 -d 2>/dev/null || true; echo; done >"$work/values.txt"
grep -q '^Smith *$' "$work/values.txt" || fail "the saved change is not in $reports"
grep -q "^ *JQP$(date +%Y%m%d)-01\$" "$work/values.txt" \
    || fail "the new report did not get the automatic number JQP$(date +%Y%m%d)-01"

grep -q "Foundation slab has minor cracks" "$reports" "${reports%.*}.fpt" "${reports%.*}.FPT" 2>/dev/null \
    || fail "the section comment is not in $reports"

# 4. The next start opens that report at once.
expect_straight_start 11-report-again

# 5. Print/Create Report on that report: the production dialog; its
# preview opens on the first page (End and Home move away and back to the
# same picture) and closes with Escape; Create PDF writes the file named in
# its box, the title page's heading inside, and closes after its message.
focus "$win"
xdotool key --clearmodifiers alt+f
sleep 0.3
xdotool key --clearmodifiers p
wait_window "Print/Create Property Inspection Report"
production=$win
sleep 0.5
shot 12-print-create-report
focus "$production"
xdotool key --clearmodifiers alt+v
wait_window "Property Inspection Report Preview"
preview=$win
# The preview asks to be maximized, which only a window manager does.
xdotool windowsize "$preview" 1280 900 windowmove "$preview" 0 0 2>/dev/null || true
sleep 2
shot 13-preview
same_picture() {
    compare -metric AE "$1" "$2" null: >/dev/null 2>&1
}
focus "$preview"
import -window "$preview" "$work/preview-first.png"
xdotool key --clearmodifiers End
sleep 1
import -window "$preview" "$work/preview-last.png"
xdotool key --clearmodifiers Home
sleep 1
import -window "$preview" "$work/preview-home.png"
same_picture "$work/preview-first.png" "$work/preview-last.png" \
    && fail "the preview shows the same picture on its first and last page"
same_picture "$work/preview-first.png" "$work/preview-home.png" \
    || fail "the preview did not open on its first page (Home shows another)"
xdotool key --clearmodifiers Escape
sleep 1
xdotool search --onlyvisible --name "Property Inspection Report Preview" >/dev/null 2>&1 \
    && fail "Escape did not close the preview"
pdf="$HOME/Report From The Test.pdf"
focus "$production"
xdotool key --clearmodifiers alt+d
wait_window "Create Adobe Acrobat PDF File"
sleep 0.5
focus "$win"
xdotool key --clearmodifiers ctrl+a
xdotool type --delay 20 "$pdf"
sleep 0.3
shot 14-create-pdf
xdotool key --clearmodifiers Return
wait_window "Information"
sleep 0.3
shot 15-pdf-created
focus "$win"
xdotool key --clearmodifiers Return
sleep 1
# No keyring on this display: a second message says the passwords were not
# remembered.
if info=$(xdotool search --onlyvisible --name "^Information\$" 2>/dev/null | head -n 1) && [ -n "$info" ]; then
    focus "$info"
    xdotool key --clearmodifiers Return
    sleep 0.5
fi
xdotool search --onlyvisible --name "Create Adobe Acrobat PDF File" >/dev/null 2>&1 \
    && fail "the PDF dialog stayed open after its file was written"
[ -s "$pdf" ] || fail "no PDF file \"$pdf\""
pdftotext "$pdf" - | grep -q "PROPERTY INSPECTION REPORT" \
    || fail "the PDF file has no \"PROPERTY INSPECTION REPORT\""
focus "$production"
xdotool key --clearmodifiers Escape
sleep 1
again=$(xdotool search --onlyvisible --name "Print/Create Property Inspection Report" 2>/dev/null | head -n 1) || true
if [ -n "$again" ]; then
    [ "$again" = "$production" ] && fail "Escape did not close the report production window"
    fail "the report production window opened again after it was closed"
fi

# 6. The fees page and the realtor page through the tree; then the Database
# Manager: Backup Database writes the file typed into its box (a worker
# thread behind a window-modal progress window), Pack and Repair runs to
# its end and closes, Export Database Data and Restore Database open and
# close; the main window lives on with its report.
win=$main
focus "$win"
xdotool mousemove --window "$win" 40 300 click 1
sleep 1
xdotool type --delay 50 "Inspection ("
sleep 1.5
shot 16-fees-page
xdotool type --delay 50 "Real Estate"
sleep 1.5
shot 17-realtor-page
running || fail "the program ended on the fees or realtor page"

# Setup > Pulldown Items... (its entry has no mnemonic: two steps up from
# the top of the menu, above the line colour); Escape closes it.
focus "$main"
xdotool key --clearmodifiers alt+s
sleep 0.5
xdotool key --clearmodifiers Up
sleep 0.2
xdotool key --clearmodifiers Up
sleep 0.3
xdotool key --clearmodifiers Return
wait_window "Pulldown Items Manager"
sleep 0.5
shot 17b-pulldown-items
focus "$win"
xdotool key --clearmodifiers Escape
sleep 1
xdotool search --onlyvisible --name "Pulldown Items Manager" >/dev/null 2>&1 \
    && fail "Escape did not close the Pulldown Items Manager"

open_manager() {
    focus "$main"
    xdotool key --clearmodifiers alt+f
    sleep 0.3
    xdotool key --clearmodifiers d
    wait_window "Database Manager"
    manager=$win
    sleep 0.5
}
open_manager
shot 18-database-manager
focus "$manager"
xdotool key --clearmodifiers alt+b
wait_window "Backup Database"
backup=$win
archive="$HOME/Backup From The Test.zip"
sleep 0.5
focus "$backup"
xdotool key --clearmodifiers ctrl+a
xdotool type --delay 20 "$archive"
shot 19-backup
xdotool key --clearmodifiers Return
# The archive goes to the drive of the data: the same-drive question, Yes.
wait_window "Confirm"
sleep 0.3
shot 20-backup-same-drive
focus "$win"
xdotool key --clearmodifiers Return
wait_window "Information"
sleep 0.3
shot 20b-backup-done
focus "$win"
xdotool key --clearmodifiers Return
sleep 0.5
[ -s "$archive" ] || fail "Backup Database wrote no \"$archive\""
unzip -l "$archive" | grep -qi "DB_PIReports.dbf" || fail "the backup holds no report table"
focus "$backup"
xdotool key --clearmodifiers Escape
sleep 0.5

focus "$manager"
xdotool key --clearmodifiers alt+r
wait_window "Restore Database"
sleep 0.5
shot 21-restore
focus "$win"
xdotool key --clearmodifiers Escape
sleep 0.5

focus "$manager"
xdotool key --clearmodifiers alt+x
wait_window "Export Database Data"
sleep 0.5
shot 22-export
focus "$win"
xdotool key --clearmodifiers Escape
sleep 0.5

focus "$manager"
xdotool key --clearmodifiers alt+p
wait_window "Pack and Repair Database Tables"
pack=$win
sleep 0.5
focus "$pack"
xdotool key --clearmodifiers alt+s
sleep 5
shot 23-pack-done
focus "$pack"
xdotool key --clearmodifiers alt+c
sleep 1
xdotool search --onlyvisible --name "Pack and Repair Database Tables" >/dev/null 2>&1 \
    && fail "Pack and Repair did not close"
running || fail "the program ended after Pack and Repair"
focus "$manager"
xdotool key --clearmodifiers alt+c
sleep 1
xdotool search --onlyvisible --name "Database Manager" >/dev/null 2>&1 \
    && fail "the Database Manager did not close"
shot 24-after-manager
win=$main
exit_program "$win"
echo "PASS: first start, main window \"$caption\", a crash, starts straight to the main window, clean exits, a first report created, changed, saved and shown again, previewed and written to PDF, the fees and realtor pages, the pulldown items, a backup, pack and repair, the export and restore windows"
