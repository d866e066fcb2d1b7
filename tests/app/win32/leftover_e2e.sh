#!/usr/bin/env bash
# The Windows program under Wine and Xvfb in a private network namespace, with "Mikrotik.txt"
# locked by another program until after the window is closed: the lines it refused go whole to
# Mikrotik.unsaved-<date>-<time>.txt beside it, the file keeps what it had, the exit code is 0,
# and one notice in %LOCALAPPDATA%\Vestrel\notices.txt says how many lines went where.
# Usage: leftover_e2e.sh <vestrel.exe> <file_holder.exe> <wine prefix to copy>
set -euo pipefail
source "$(dirname "$0")/../../support/session.sh"

[[ ${1:-} == --inside ]] && shift || ws_enter_namespace --prefix "$3" bash "$0" --inside "$@"
program=$(realpath "$1") holder_exe=$(realpath "$2") template=$(realpath "$3")

pid= holder=
ws_on_exit '[[ -n $pid ]] && kill "$pid" 2>/dev/null'
ws_on_exit '[[ -d $ws_work/run ]] && touch "$ws_work/run/Mikrotik.txt.release" 2>/dev/null'
# Every window inside one Wine desktop, so that Alt+F4 reaches the program's window.
ws_session vestrel-test "$template"
send() { printf '%s' "$1" >/dev/udp/127.0.0.1/514; }
notices() { find "$WINEPREFIX/drive_c/users" -path '*/Vestrel/notices.txt' -exec cat {} + 2>/dev/null; }
queued() {  # bytes waiting in the receive queue of the socket on port 514
    local slot address remote state queues rest
    while read -r slot address remote state queues rest; do
        [[ $address == *:0202 ]] && echo $((16#${queues#*:})) && return
    done < <(tail -n +2 /proc/net/udp)
}
taken() {
    for _ in $(seq 200); do [[ $(queued) == 0 ]] && return 0; sleep 0.05; done
    return 1
}

mkdir -p "$ws_work/run"
printf 'old line\r\n' >"$ws_work/run/Mikrotik.txt"
(cd "$ws_work/run" && exec "$ws_wine" "$program" 2>"$ws_work/stderr") &
pid=$!
for _ in $(seq 300); do ws_bound && break; sleep 0.1; done
ws_bound || ws_fail "vestrel.exe did not bind 514"

(cd "$ws_work/run" && exec "$ws_wine" "$holder_exe" Mikrotik.txt) &
holder=$!
for _ in $(seq 300); do [[ -e $ws_work/run/Mikrotik.txt.held ]] && break; sleep 0.1; done
[[ -e $ws_work/run/Mikrotik.txt.held ]] || ws_fail "the holder could not lock Mikrotik.txt"

send '<30>Dec 26 01:10:01 AP-Hall 02:1A:2B:3C:4D:5E@wlan1: connected'
send '<30>Dec 26 01:10:02 AP-Hall 02:1A:2B:3C:4D:5E@wlan1: disconnected, too weak signal'
taken || ws_fail "the datagrams were not taken"
send '<30>Dec 26 01:10:03 AP-Hall system,info: fence'
taken || ws_fail "the fence was not taken"

ws_alt_f4 || ws_fail "no window"
ws_wait_exit "$pid" 150
code=$ws_code
pid=
touch "$ws_work/run/Mikrotik.txt.release"
wait "$holder" 2>/dev/null || true
[[ -n $code ]] || ws_fail "the program did not end after Alt+F4"
[[ $code -eq 0 ]] || ws_fail "exit code $code"

[[ $(cat "$ws_work/run/Mikrotik.txt") == $'old line\r' ]] || ws_fail "the locked file changed"
mapfile -t saved < <(find "$ws_work/run" -maxdepth 1 -name 'Mikrotik.unsaved-*.txt')
[[ ${#saved[@]} -eq 1 ]] || ws_fail "${#saved[@]} files of unsaved lines: $(ls "$ws_work/run")"
[[ ${saved[0]##*/} =~ ^Mikrotik\.unsaved-[0-9]{8}-[0-9]{6}\.txt$ ]] || ws_fail "name ${saved[0]##*/}"
stamp='[0-9]{2}\.[0-9]{2}\.[0-9]{4} [0-9]{1,2}:[0-9]{2}:[0-9]{2}'
mapfile -t lines < <(LC_ALL=C sed 's/\r$//' "${saved[0]}")
[[ $(LC_ALL=C grep -c $'\r$' "${saved[0]}") -eq 2 && ${#lines[@]} -eq 2 ]] ||
    ws_fail "not two CR LF lines in ${saved[0]##*/}"
LC_ALL=C grep -qE "^$stamp ID 02:1A:2B:3C:4D:5E "$'\xEF\xEE\xE4\xEA\xEB\xFE\xF7\xE8\xEB\xF1\xFF \xEA'" AP-Hall\$" <<<"${lines[0]}" ||
    ws_fail "line 1: ${lines[0]}"
LC_ALL=C grep -qE "^$stamp ID 02:1A:2B:3C:4D:5E "$'\xEE\xF2\xEA\xEB\xFE\xF7\xE8\xEB\xF1\xFF \xEE\xF2'" AP-Hall - " <<<"${lines[1]}" ||
    ws_fail "line 2: ${lines[1]}"
notices | LC_ALL=C grep -qE "Vestrel: Mikrotik\.txt refused 2 lines to the end \(I/O error 32\); they are in .*Mikrotik\.unsaved-[0-9]{8}-[0-9]{6}\.txt\."$'\r$' ||
    ws_fail "no notice in notices.txt: $(notices)"
echo "locked at the end: 2 lines in ${saved[0]##*/}, one notice, exit code 0"
