#!/usr/bin/env bash
# The Windows program told of senders whose lines the window cannot show, under Wine and Xvfb in a
# private network namespace: RouterOS's default remote format from 127.0.0.2, a RouterOS 7
# CAPsMAN manager from 127.0.0.4, spaces in interface names from 127.0.0.5, topics before the MAC
# address from 127.0.0.6. Each notice reaches %LOCALAPPDATA%\Vestrel\notices.txt, the Application
# event log (which Wine only prints on its "eventlog" debug channel) and the redirected standard
# error, one line per sender for the kinds it showed, in Russian (Windows-1251) in the Russian prefix and in English
# with VESTREL_WINE_LANG=en_US.UTF-8; well-set RouterOS 6 and 7 lines from 127.0.0.3 give none.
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
             "<30>Dec 26 01:00:0$((i % 10)) AP-Yard 02:AA:BB:CC:DD:0$((i % 10))@wifi1 roamed to 02:AA:BB:CC:DD:0$((i % 10))@wifi2, signal strength -60"
             "<30>Dec 26 01:00:0$((i % 10)) AP-Yard system,info user admin logged in")
done
send_from 127.0.0.3 "${proper[@]}"
wrong=('wireless,info 02:AA:BB:CC:DD:02@wlan1: connected')
for _ in $(seq 10); do wrong+=('wireless,info 02:AA:BB:CC:DD:02@wlan1: disconnected, extensive data loss'); done
send_from 127.0.0.2 "${wrong[@]}"
send_from 127.0.0.4 \
    '<30>Dec 26 02:00:01 Router 10:32:1E:5C:D4:41@Wifi-AP1 connected, signal strength -62' \
    '<30>Dec 26 02:00:02 Router 10:32:1E:5C:D4:41@Wifi-AP1 roamed to 10:32:1E:5C:D4:41@Wifi-AP2, signal strength -55' \
    '<30>Dec 26 02:00:03 Router 10:32:1E:5C:D4:42@Wifi-AP2 connected' \
    '<30>Dec 26 02:00:04 Router 10:32:1E:5C:D4:43@Wifi-AP3(Office) connected'
send_from 127.0.0.5 \
    '<30>Dec 26 03:00:00 Router 10:32:1E:5C:D4:40@2G-Living room wAP ac2 connected, signal strength -61' \
    '<30>Dec 26 03:00:01 Router 10:32:1E:5C:D4:40@2G-Hall cAP ac2 disconnected, connection lost'
send_from 127.0.0.6 \
    '<30>Dec 26 04:00:00 AP-Hall wireless,info 02:1A:2B:3C:4D:5E@wlan1: connected' \
    '<30>Dec 26 04:00:01 AP-Hall wireless,info 02:1A:2B:3C:4D:5E@wlan1: disconnected, extensive data loss'
# Last, a connect of its own: once it is in the file, everything before it has been handled.
send_from 127.0.0.1 '<30>Dec 26 09:00:00 AP-Marker 02:FF:FF:FF:FF:FF@wlan1: connected'

# A phrase of each notice, as the notices file holds it: English, or Russian in Windows-1251.
if [[ ${VESTREL_WINE_LANG:-ru_RU.UTF-8} == en* ]]; then
    no_header='sends its log without a syslog header'
    roamed='as "roamed to" lines'
    one_point='all under the one point "Router"'
    spaces='spaces in its interface names'
    topics='puts its log topics before'
    section=' in Vestrel'"'"'s README\.'
else
    no_header=$'\xF8\xEB\xB8\xF2 \xE6\xF3\xF0\xED\xE0\xEB \xE1\xE5\xE7 \xE7\xE0\xE3\xEE\xEB\xEE\xE2\xEA\xE0 syslog'
    roamed=$'\xF1\xF2\xF0\xEE\xEA\xE0\xEC\xE8 "roamed to"'
    one_point=$'\xEE\xE4\xED\xEE\xE9 \xF2\xEE\xF7\xEA\xEE\xE9 "Router"'
    spaces=$'\xEF\xF0\xEE\xE1\xE5\xEB\xEE\xE2 \xE2 \xE8\xEC\xE5\xED\xE0\xF5'
    topics=$'\xF1\xF2\xE0\xE2\xE8\xF2 \xF2\xE5\xEC\xFB \xE6\xF3\xF0\xED\xE0\xEB\xE0'
    section=$' \xE2 README Vestrel\\.'
fi
export LC_ALL=C  # the notices' bytes as they are
for _ in $(seq 300); do grep -qF ' ID 02:FF:FF:FF:FF:FF ' "$ws_work/run/Mikrotik.txt" 2>/dev/null && break; sleep 0.1; done
grep -qF ' ID 02:FF:FF:FF:FF:FF ' "$ws_work/run/Mikrotik.txt" || ws_fail "the last datagram was not handled"
for _ in $(seq 50); do [[ $(notices | grep -c 'Vestrel: 127') -ge 4 ]] && break; sleep 0.1; done
expect() {  # expect <address> <phrase>: one notice of the sender holds the phrase
    local lines
    lines=$(notices | grep -F "Vestrel: $1 " | grep -cF "$2") || true
    [[ $lines -eq 1 ]] || ws_fail "not one notice for $1 with \"$2\": $(notices)"
}
expect 127.0.0.2 "$no_header"
expect 127.0.0.4 "$roamed"
expect 127.0.0.4 "$one_point"  # in the same line: the manager's two kinds are one notice
expect 127.0.0.5 "$spaces"
expect 127.0.0.6 "$topics"
[[ $(notices | grep -c 'Vestrel: 127') -eq 4 ]] || ws_fail "not four notices: $(notices)"
notices | grep -qE "^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}  Vestrel: 127\.0\.0\.2 .*\"Pointing the access points at Vestrel\"$section"$'\r$' ||
    ws_fail "no stamped notice line in notices.txt: $(notices)"
notices | grep -q '127\.0\.0\.[13] ' && ws_fail "a notice for proper lines: $(notices)"
grep -qF "Vestrel: 127.0.0.5 " "$ws_work/stderr" || ws_fail "no notice on the redirected standard error"
grep -qF "$topics" "$ws_work/stderr" || ws_fail "the redirected standard error lacks the text"
grep -q 'eventlog.*Vestrel: 127\.0\.0\.6 ' "$ws_work/stderr" || ws_fail "no event log entry: $(grep eventlog "$ws_work/stderr")"
echo "four notices in notices.txt, the event log and standard error (${VESTREL_WINE_LANG:-ru_RU.UTF-8}); none for proper lines"
