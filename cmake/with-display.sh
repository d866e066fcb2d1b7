#!/usr/bin/env bash
# Runs a Windows test program that creates windows: with an X display of its own (Xvfb on a
# reserved display number, tests/support/session.sh) and a Wine prefix of its own, copied
# from the build's (cmake/wine-run.sh makes it). Wine's server keeps one desktop on one display,
# so two tests with windows cannot share a server.
# Usage: with-display.sh cmake/wine-run.sh <program.exe> [args...]
set -euo pipefail
source "$(dirname "$0")/../tests/support/session.sh"

ws_begin
ws_start_xvfb || exit 1
status=0
export WINEPREFIX=$ws_work/prefix
"$@" || status=$?
exit "$status"
