#!/usr/bin/env bash
# The Windows program told by an access point in RouterOS's default remote format, under Wine
# and Xvfb in a private network namespace: the point sends from 127.0.0.2, and one notice naming
# it reaches %LOCALAPPDATA%\Vestrel\notices.txt, the Application event log (which Wine only
# prints on its "eventlog" debug channel) and the redirected standard error; proper lines from
# 127.0.0.3 give none.
# Usage: sender_format_e2e.sh <vestrel.exe> <wine prefix to copy>
set -euo pipefail
source "$(dirname "$0")/../../support/session.sh"

[[ ${1:-} == --inside ]] && shift || ws_enter_namespace --prefix "$2" bash "$0" --inside "$@"
program=$(realpath "$1") template=$(realpath "$2")

pid=
ws_on_exit '[[ -n $pid ]] && kill "$pid" 2>/dev/null'
ws_begin
ws_private_host vestrel-test
# The event log's lines come on Wine's "eventlog" debug channel.
export WINEDEBUG=-all,warn+eventlog
ws_wine_prefix "$template"
ws_start_xvfb || ws_fail "no X display"

send_from() {  # send_from <address> <datagram>...: from one socket bound to <address>
    python3 - "$@" <<'PY'
import socket, sys
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind((sys.argv[1], 0))
for d in sys.argv[2:]:
    s.sendto(d.encode("latin-1"), ("127.0.0.1", 514))
PY
}
notices() { find "$WINEPREFIX/drive_c/users" -path '*/Vestrel/notices.txt' -exec cat {} + 2>/dev/null; }

mkdir -p "$ws_work/run"
(cd "$ws_work/run" && exec "$ws_wine" "$program" 2>"$ws_work/stderr") &
pid=$!
for _ in $(seq 300); do ws_bound && break; sleep 0.1; done
ws_bound || ws_fail "vestrel.exe did not bind 514"

proper=()
for i in $(seq 10); do
    proper+=("<30>Dec 26 01:00:0$((i % 10)) AP-Yard 02:AA:BB:CC:DD:0$((i % 10))@wlan1: connected, signal strength -60"
             "<30>Dec 26 01:00:0$((i % 10)) AP-Yard system,info user admin logged in")
done
send_from 127.0.0.3 "${proper[@]}"
wrong=('wireless,info 02:AA:BB:CC:DD:02@wlan1: connected')
for _ in $(seq 10); do wrong+=('wireless,info 02:AA:BB:CC:DD:02@wlan1: disconnected, extensive data loss'); done
send_from 127.0.0.2 "${wrong[@]}"

line='Vestrel: 127.0.0.2 sends its log without a syslog header'
for _ in $(seq 300); do notices | grep -qF "$line" && break; sleep 0.1; done
notices | grep -qE "^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}  $line.*\"Pointing the access points at Vestrel\".*"$'\r$' ||
    ws_fail "no notice in notices.txt: $(notices)"
# Every datagram sent has been handled by the time the program has taken the last one; then the
# proper sender must have given no notice, and the wrong one exactly one.
for _ in $(seq 100); do [[ $(grep -c $'\r$' "$ws_work/run/Mikrotik.txt" 2>/dev/null) -ge 11 ]] && break; sleep 0.1; done
[[ $(grep -c $'\r$' "$ws_work/run/Mikrotik.txt") -eq 11 ]] || ws_fail "not 11 lines in Mikrotik.txt"
[[ $(notices | grep -c 'sends its log without a syslog header') -eq 1 ]] || ws_fail "not one notice: $(notices)"
notices | grep -q 127.0.0.3 && ws_fail "a notice for proper lines: $(notices)"
grep -qF "$line" "$ws_work/stderr" || ws_fail "no notice on the redirected standard error"
grep -q "eventlog.*$line" "$ws_work/stderr" || ws_fail "no event log entry: $(grep eventlog "$ws_work/stderr")"
echo "default format from 127.0.0.2: one notice in notices.txt, the event log and standard error"
