#!/usr/bin/env bash
# vestrel-report.exe --open failing for a missing Mikrotik.txt, as Windows programs tell it: the
# line names the folder the file was looked for in and gives Windows' own reason, all in the
# user's language (here Russian). Started with its standard error in a file, as a script starts it: the
# line in the file, no box, exit code 1. In a console of its own (wine start makes one, as
# Explorer does), which closes with the program: the line stays readable in a message box
# "Vestrel roam report" until the user closes it, and the exit code is 1. The window program
# vestrel-reportw.exe, as the Start menu's shortcut starts it (no console, no standard handles):
# the same line in the same box. The help: /? and -h on standard output, and the window
# program's in a box.
# Usage: open_failure_wine.sh <vestrel-report.exe> <vestrel-reportw.exe> <box_text.exe>
#                             <wine prefix to copy>
set -euo pipefail
source "$(dirname "$0")/../support/session.sh"
report=$(realpath "$1") reportw=$(realpath "$2") box_text=$(realpath "$3") template=$(realpath -m "$4")
ws_make_prefix "$template"
ws_begin
ws_wine_prefix "$template"
ws_start_xvfb || ws_unavailable "no X display to be had"
ws_wine_desktop
mkdir -p "$ws_work/run"
cd "$ws_work/run"  # no Mikrotik.txt here: the reading fails

# Windows' words for "the file is not there" (error 2) and the folder as Windows names it.
reason=$("$ws_wine" "$box_text" --error-text 2 2>/dev/null | tr -d '\r') || ws_fail "no system text"
reason=${reason%.}
folder=$("$ws_wine" winepath -w "$ws_work/run" 2>/dev/null | tr -d '\r')
expected="vestrel-report: не удалось открыть Mikrotik.txt в папке $folder: $reason"
[[ $reason == *[![:ascii:]]* ]] || ws_fail "Windows' text is not Russian here: $reason"

code=0
timeout 60 "$ws_wine" "$report" --open >/dev/null 2>"$ws_work/err" || code=$?
[[ $code -eq 1 ]] || ws_fail "exit code $code with standard error in a file"
# The line in the ANSI code page, as a file gets it.
line=$(iconv -f CP1251 -t UTF-8 "$ws_work/err" | tr -d '\r')
[[ $line == "$expected" ]] || ws_fail "standard error: $line (expected: $expected)"
echo "standard error in a file: $line; exit code 1, no box"

# Reads the box "Vestrel roam report" (its text must be <want>), closes it with Enter and waits
# for <pid> to end with <code>.
box_then_exit() {
    local pid=$1 want=$2 code=$3 text box
    text=$("$ws_wine" "$box_text" 'Vestrel roam report' 2>/dev/null | tr -d '\r') ||
        ws_fail "no message box \"Vestrel roam report\""
    [[ $text == "$want" ]] || ws_fail "the box says: $text (expected: $want)"
    sleep 1
    kill -0 "$pid" 2>/dev/null || ws_fail "the program ended with its box still up"
    box=$(xdotool search --name '^Vestrel roam report$' 2>/dev/null | head -1)
    [[ -n $box ]] || ws_fail "the box is not on the screen"
    xdotool windowfocus --sync "$box" 2>/dev/null || true
    xdotool key --clearmodifiers Return
    ws_wait_exit "$pid" 200
    [[ -n $ws_code ]] || ws_fail "the program did not end once its box was closed"
    [[ $ws_code -eq $code ]] || ws_fail "exit code $ws_code after the box"
}

"$ws_wine" start /wait /d "$folder" /unix "$report" --open >/dev/null 2>&1 &
starter=$!
ws_on_exit "kill $starter 2>/dev/null"
box_then_exit "$starter" "$expected" 1
echo "a console of its own: the line in a box until closed, then exit code 1"

# As a shortcut starts a window program: through the shell, with no standard handles to give.
"$ws_wine" start /wait /d "$folder" /unix "$reportw" --open </dev/null >/dev/null 2>&1 &
starter=$!
ws_on_exit "kill $starter 2>/dev/null"
box_then_exit "$starter" "$expected" 1
echo "vestrel-reportw.exe started as the shortcut starts it: the line in a box, then exit code 1"

for help in '/?' -h; do
    code=0
    out=$(timeout 60 "$ws_wine" "$report" "$help" 2>"$ws_work/err" | iconv -f CP1251 -t UTF-8 |
        tr -d '\r') || code=$?
    [[ $code -eq 0 && $out == 'использование: vestrel-report '*'--roam-seconds N'* ]] ||
        ws_fail "vestrel-report.exe $help: exit code $code, $out $(cat "$ws_work/err")"
done
echo "/? and -h: the help on standard output, exit code 0"
"$ws_wine" start /wait /d "$folder" /unix "$reportw" '/?' </dev/null >/dev/null 2>&1 &
starter=$!
ws_on_exit "kill $starter 2>/dev/null"
box_then_exit "$starter" "$(timeout 60 "$ws_wine" "$report" '/?' | iconv -f CP1251 -t UTF-8 |
    tr -d '\r')" 0
echo "vestrel-reportw.exe /?: the help in a box, then exit code 0"
