#!/usr/bin/env bash
# vestrel-report.exe --open failing as the Start menu's "Vestrel roam report" shortcut starts it:
# in a console of its own (wine start makes one, as Explorer does), which closes with the program,
# the failure's line stays readable in a message box "Vestrel roam report" until the user closes
# it, and the exit code is 1. Started with its standard error in a file, as a script starts it:
# no box, the line in the file, the end at once.
# Usage: open_failure_wine.sh <vestrel-report.exe> <box_text.exe> <wine prefix to copy>
set -euo pipefail
source "$(dirname "$0")/../support/session.sh"
report=$(realpath "$1") box_text=$(realpath "$2") template=$(realpath -m "$3")
ws_make_prefix "$template"
ws_begin
ws_wine_prefix "$template"
ws_start_xvfb || ws_unavailable "no X display to be had"
ws_wine_desktop
mkdir -p "$ws_work/run"
cd "$ws_work/run"  # no Mikrotik.txt here: the reading fails

code=0
timeout 60 "$ws_wine" "$report" --open >/dev/null 2>"$ws_work/err" || code=$?
[[ $code -eq 1 ]] || ws_fail "exit code $code with standard error in a file"
line=$(tr -d '\r' <"$ws_work/err")
[[ $line == 'vestrel-report: cannot open Mikrotik.txt'* ]] || ws_fail "standard error: $line"
echo "standard error in a file: the line there, exit code 1, no box"

"$ws_wine" start /wait /unix "$report" --open >/dev/null 2>&1 &
starter=$!
ws_on_exit "kill $starter 2>/dev/null"
text=$("$ws_wine" "$box_text" 'Vestrel roam report' 2>/dev/null | tr -d '\r') ||
    ws_fail "no message box \"Vestrel roam report\""
[[ $text == "$line" ]] || ws_fail "the box says: $text"
sleep 1
kill -0 "$starter" 2>/dev/null || ws_fail "the program ended with its box still up"
box=$(xdotool search --name '^Vestrel roam report$' 2>/dev/null | head -1)
[[ -n $box ]] || ws_fail "the box is not on the screen"
xdotool windowfocus --sync "$box" 2>/dev/null || true
xdotool key --clearmodifiers Return
ws_wait_exit "$starter" 200
[[ -n $ws_code ]] || ws_fail "the program did not end once its box was closed"
[[ $ws_code -eq 1 ]] || ws_fail "exit code $ws_code after the box"
echo "a console of its own: the line in a box until closed, then exit code 1"
