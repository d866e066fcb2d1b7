#!/usr/bin/env bash
# Runs a Windows test program that creates windows: with an X display of its own (Xvfb on the
# first free display number, which the server picks itself, so parallel tests never race for
# one) and a Wine prefix of its own, hard-linked from the build's (cmake/wine-run.sh makes it).
# Wine's server keeps one desktop on one display, so two tests with windows cannot share a
# server. Usage: with-display.sh cmake/wine-run.sh <program.exe> [args...]
set -euo pipefail

work=$(mktemp -d)
xvfb=
cleanup() {
    WINEPREFIX=$work/prefix /usr/lib/wine/wineserver64 -k 2>/dev/null || true
    [[ -n $xvfb ]] && kill "$xvfb" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
display=
read -r -t 20 display <"$work/display" || true
[[ -n $display ]] || { echo "Xvfb did not start" >&2; exit 1; }
status=0
DISPLAY=:$display WINEPREFIX=$work/prefix "$@" || status=$?
exit "$status"
