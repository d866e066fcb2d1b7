#!/usr/bin/env bash
# The real program's panes over AT-SPI, as Orca reads them: on an Xvfb display of its own, with a
# session bus and the accessibility bus of its own (dbus-run-session) and Qt's accessibility on,
# in a private network namespace where it binds port 514; one event is sent, then
# accessibility_tree.py reads the tree. Without the facilities (namespace, Xvfb, the buses,
# pyatspi) the test is skipped (77), or fails under CI=true.
# Usage: accessibility_test.sh <vestrel>
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../support/session.sh"
unavailable() { ws_unavailable "$*"; }

python=/usr/bin/python3  # Debian's, which has pyatspi
if [[ ${1:-} != --inside ]]; then
    "$python" -c 'import pyatspi' 2>/dev/null || unavailable "no pyatspi (python3-pyatspi)"
    command -v dbus-run-session >/dev/null || unavailable "no dbus-run-session (dbus-daemon)"
    [[ -x /usr/libexec/at-spi-bus-launcher ]] || unavailable "no accessibility bus (at-spi2-core)"
    command -v Xvfb >/dev/null || unavailable "no Xvfb"
    ws_enter_namespace bash "$0" --inside "$@"
fi
if [[ $2 != --bus ]]; then
    program=$(realpath "$2")
    ip link set lo up
    ws_begin
    work=$ws_work
    ws_start_xvfb || unavailable "no X display to be had"
    # Session and accessibility buses of the test's own, ended with it.
    status=0
    WORK=$work timeout 120 dbus-run-session -- bash "$0" --inside --bus "$program" || status=$?
    [[ $status -eq 0 || $status -eq 77 ]] || echo "FAILED: status $status" >&2
    exit "$status"
fi
program=$3
fail() { echo "FAILED: $*" >&2; exit 1; }
# The accessibility bus starts on demand; a session where it cannot is not a test.
dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress \
    >/dev/null 2>&1 || unavailable "the accessibility bus cannot start"

cd "$WORK"
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_QPA_PLATFORM=xcb LANG=ru_RU.UTF-8 "$program" \
    >"$WORK/stdout" 2>"$WORK/stderr" &
pid=$!
trap 'kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null; true' EXIT
bound() { grep -q ' 00000000:0202 ' /proc/net/udp; }
for _ in $(seq 100); do bound && break; sleep 0.1; done
bound || fail "the program did not bind 514: $(cat "$WORK/stderr")"
printf '%s' '<30>Dec 22 09:07:03 AP-Hall 02:1A:2B:3C:4D:5E@wlan1: connected' \
    >/dev/udp/127.0.0.1/514
for _ in $(seq 100); do [[ -s Mikrotik.txt ]] && break; sleep 0.1; done
[[ -s Mikrotik.txt ]] || fail "no event line written"
line=$(iconv -f WINDOWS-1251 -t UTF-8 Mikrotik.txt | tr -d '\r\n')
"$python" "$here/accessibility_tree.py" "$pid" "$line"
