#!/usr/bin/env bash
# The Windows program end to end under Wine and Xvfb, in a private network namespace: real
# datagrams on 127.0.0.1:514 reach "Mikrotik.txt" byte for byte, the window closed as a user
# closes it (Alt+F4) ends the program with 0; with 514 taken the "Application Error" box appears
# and the exit code is 1; the session's end writes the pending lines before the program goes; a
# WM_DESTROY from another program, or the window destroyed under it, ends it as closing the
# window does.
# The box of that failed start destroyed by another program ends it with 1 as well, and a flood
# that the socket holds when the window is closed reaches the file whole.
# Usage: window_e2e.sh <vestrel.exe> <wine prefix to copy> <send_destroy.exe> [screenshot]
set -euo pipefail
source "$(dirname "$0")/../../support/session.sh"

[[ ${1:-} == --inside ]] && shift || ws_enter_namespace --prefix "$2" bash "$0" --inside "$@"
program=$(realpath "$1") template=$(realpath "$2") send_destroy=$(realpath "$3") screenshot=${4:-}

# A prefix of our own and a display of our own; the Wine desktop draws the frames, as Windows
# would.
ws_session vestrel-test "$template"

run() {  # runs vestrel.exe inside the Wine desktop, in $ws_work/run
    (cd "$ws_work/run" && exec "$ws_wine" "$program" 2>"$ws_work/stderr")
}
send() { printf '%s' "$1" >/dev/udp/127.0.0.1/514; }
# Starts vestrel.exe once port 514 is free again (the run before may still be letting go of it)
# and waits until it has bound the port; $pid is then the program. <what> says which run failed.
start() {
    for _ in $(seq 100); do ws_bound || break; sleep 0.1; done
    run &
    pid=$!
    for _ in $(seq 300); do ws_bound && break; sleep 0.1; done
    ws_bound || ws_fail "vestrel.exe did not bind 514${1:+ $1}"
}

mkdir -p "$ws_work/run"
printf 'old line\r\n' >"$ws_work/run/Mikrotik.txt"
start

send '<30>Dec 22 09:07:03 AP-Hall 02:1A:2B:3C:4D:5E@wlan1: connected'
send '<30>Dec 22 09:07:04 AP-Yard system,info: user admin logged in'
send $'<30>Dec 22 09:07:05 AP-\xC4\xE2\xEE\xF0 0A:0B:0C:0D:0E:0F@wlan2: connected'
send '<30>Dec 22 09:07:06 AP-Hall 02:1a:2b:3c:4d:5e@wlan1: disconnected, extensive data loss'
for _ in $(seq 200); do [[ $(grep -c $'\r$' "$ws_work/run/Mikrotik.txt") -ge 4 ]] && break; sleep 0.1; done

sleep 1  # let the panes paint before the picture
[[ -n $screenshot ]] && import -window root "$screenshot"

ws_alt_f4 || ws_fail "no window"
ws_wait_exit "$pid" 100
code=$ws_code
[[ -n $code ]] || ws_fail "the program did not end after Alt+F4"

# Stamps follow the Russian short date and long time: dd.MM.yyyy H:mm:ss (hour as Wine gives it).
stamp='[0-9]{2}\.[0-9]{2}\.[0-9]{4} [0-9]{1,2}:[0-9]{2}:[0-9]{2}'
expected=(
    'old line'
    "$stamp ID 02:1A:2B:3C:4D:5E "$'\xEF\xEE\xE4\xEA\xEB\xFE\xF7\xE8\xEB\xF1\xFF \xEA'" AP-Hall"
    "$stamp ID 0A:0B:0C:0D:0E:0F "$'\xEF\xEE\xE4\xEA\xEB\xFE\xF7\xE8\xEB\xF1\xFF \xEA'" AP-"$'\xC4\xE2\xEE\xF0'
    "$stamp ID 02:1a:2b:3c:4d:5e "$'\xEE\xF2\xEA\xEB\xFE\xF7\xE8\xEB\xF1\xFF \xEE\xF2'" AP-Hall - "$'\xCF\xEE\xF2\xE5\xF0\xFF \xE4\xE0\xED\xED\xFB\xF5.'
)
mapfile -t lines < <(LC_ALL=C sed 's/\r$//' "$ws_work/run/Mikrotik.txt")
[[ $(LC_ALL=C grep -c $'\r$' "$ws_work/run/Mikrotik.txt") -eq 4 ]] || ws_fail "not four CR LF lines"
[[ ${#lines[@]} -eq 4 ]] || ws_fail "file has ${#lines[@]} lines, not 4"
for i in 0 1 2 3; do
    LC_ALL=C grep -qE "^${expected[$i]}\$" <<<"${lines[$i]}" || ws_fail "line $((i + 1)): ${lines[$i]}"
done
[[ $code -eq 0 ]] || ws_fail "exit code $code after a normal end"
echo "received and closed: exit code 0"

# Port 514 taken by another program: the box, then exit code 1.
python3 - <<'PY' &
import socket, time
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind(("0.0.0.0", 514))
time.sleep(60)
PY
holder=$!
for _ in $(seq 100); do ws_bound && break; sleep 0.1; done
rm -f "$ws_work/run/Mikrotik.txt"
run &
pid=$!
box=
for _ in $(seq 300); do
    grep -q 'ECouldNotBindSocket' "$ws_work/stderr" 2>/dev/null && box=1 && break
    sleep 0.1
done
[[ -n $box ]] || ws_fail "no start error reported"
sleep 1
[[ -n $screenshot ]] && import -window root "${screenshot%.png}-error.png"
LC_ALL=C grep -q $'^Could not bind socket. Address and port are already in use.\r$' "$ws_work/stderr" ||
    ws_fail "start error text: $(cat "$ws_work/stderr")"
xdotool key --clearmodifiers Return
ws_wait_exit "$pid" 100
code=$ws_code
kill "$holder" 2>/dev/null || true
[[ $code == 1 ]] || ws_fail "exit code ${code:-none} after a failed start"
echo "port taken: Application Error box, exit code 1"

# The session ends (log-off, shutdown) while lines wait for the file: a directory stood in its
# place when they came. The window gets WM_QUERYENDSESSION and WM_ENDSESSION, and before the
# system ends the process every pending line is in the file.
queued() {  # bytes waiting in the receive queue of the socket on port 514
    local slot address remote state queues rest
    while read -r slot address remote state queues rest; do
        [[ $address == *:0202 ]] && echo $((16#${queues#*:})) && return
    done < <(tail -n +2 /proc/net/udp)
}
taken() {  # the program has taken every datagram sent, so all before the last are handled
    for _ in $(seq 200); do [[ $(queued) == 0 ]] && return 0; sleep 0.05; done
    return 1
}
mkdir "$ws_work/run/Mikrotik.txt"
start "for the session end"
send '<30>Dec 22 09:08:01 AP-Hall 02:1A:2B:3C:4D:5E@wlan1: connected'
send '<30>Dec 22 09:08:02 AP-Hall 02:1A:2B:3C:4D:5E@wlan1: disconnected, too weak signal'
taken || ws_fail "the datagrams were not taken"
send '<30>Dec 22 09:08:03 AP-Hall system,info: fence'
taken || ws_fail "the fence was not taken"
rmdir "$ws_work/run/Mikrotik.txt"
"$ws_wine" wineboot --end-session >/dev/null 2>&1 &
ender=$!
ws_wait_exit "$pid" 200
code=$ws_code
wait "$ender" 2>/dev/null || true
[[ -n $code ]] || ws_fail "the program did not end with the session"
[[ -f $ws_work/run/Mikrotik.txt ]] || ws_fail "the pending lines were lost at the session's end"
mapfile -t lines < <(LC_ALL=C sed 's/\r$//' "$ws_work/run/Mikrotik.txt")
[[ ${#lines[@]} -eq 2 ]] || ws_fail "file has ${#lines[@]} lines after the session's end, not 2"
LC_ALL=C grep -qE "^$stamp ID 02:1A:2B:3C:4D:5E "$'\xEF\xEE\xE4\xEA\xEB\xFE\xF7\xE8\xEB\xF1\xFF \xEA'" AP-Hall\$" <<<"${lines[0]}" ||
    ws_fail "line 1 after the session's end: ${lines[0]}"
LC_ALL=C grep -qE "^$stamp ID 02:1A:2B:3C:4D:5E "$'\xEE\xF2\xEA\xEB\xFE\xF7\xE8\xEB\xF1\xFF \xEE\xF2'" AP-Hall - " <<<"${lines[1]}" ||
    ws_fail "line 2 after the session's end: ${lines[1]}"
echo "session ended: pending lines written, exit code $code"

# Another program sends the window WM_DESTROY, or has it destroyed on the program's own thread:
# the program ends as when the window is closed. Every datagram it took in is in the file, port
# 514 is free again, and the exit code is 0.
ended_from_outside() {  # $1: nothing (WM_DESTROY is sent) or --destroy (the window destroyed)
    local how="WM_DESTROY sent"
    [[ ${1:-} == --destroy ]] && how="the window destroyed"
    rm -rf "$ws_work/run/Mikrotik.txt"
    start "($how)"
    send '<30>Dec 22 09:09:01 AP-Hall 02:1A:2B:3C:4D:5E@wlan1: connected'
    send '<30>Dec 22 09:09:02 AP-Yard 0A:0B:0C:0D:0E:0F@wlan2: connected'
    taken || ws_fail "the datagrams were not taken ($how)"
    "$ws_wine" "$send_destroy" ${1:+"$1"} >/dev/null 2>&1 || ws_fail "$how did not take: exit code $?"
    ws_wait_exit "$pid" 100
    code=$ws_code
    [[ -n $code ]] || ws_fail "the program did not end ($how)"
    [[ $code -eq 0 ]] || ws_fail "exit code $code ($how)"
    if ws_bound; then ws_fail "port 514 still bound ($how)"; fi
    mapfile -t lines < <(LC_ALL=C sed 's/\r$//' "$ws_work/run/Mikrotik.txt")
    [[ ${#lines[@]} -eq 2 ]] || ws_fail "file has ${#lines[@]} lines, not 2 ($how)"
    LC_ALL=C grep -qE "^$stamp ID 02:1A:2B:3C:4D:5E $connected AP-Hall\$" <<<"${lines[0]}" ||
        ws_fail "line 1 ($how): ${lines[0]}"
    LC_ALL=C grep -qE "^$stamp ID 0A:0B:0C:0D:0E:0F $connected AP-Yard\$" <<<"${lines[1]}" ||
        ws_fail "line 2 ($how): ${lines[1]}"
    echo "$how by another program: every line written, exit code 0"
}
connected=$'\xEF\xEE\xE4\xEA\xEB\xFE\xF7\xE8\xEB\xF1\xFF \xEA'
ended_from_outside
ended_from_outside --destroy

# The box of a failed start destroyed by another program (on the program's own thread, through a
# hook, as only that thread can): the program ends as the box's OK ends it, with exit code 1.
python3 - <<'PY' &
import socket, time
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind(("0.0.0.0", 514))
time.sleep(60)
PY
holder=$!
for _ in $(seq 100); do ws_bound && break; sleep 0.1; done
run &
pid=$!
box=
for _ in $(seq 300); do
    grep -q 'ECouldNotBindSocket' "$ws_work/stderr" 2>/dev/null && box=1 && break
    sleep 0.1
done
[[ -n $box ]] || ws_fail "no start error reported (box destroyed)"
destroyed=
for _ in $(seq 50); do
    "$ws_wine" "$send_destroy" --destroy-box >/dev/null 2>&1 && destroyed=1 && break
    sleep 0.1
done
[[ -n $destroyed ]] || ws_fail "the box could not be destroyed"
ws_wait_exit "$pid" 100
code=$ws_code
kill "$holder" 2>/dev/null || true
wait "$holder" 2>/dev/null || true
[[ $code == 1 ]] || ws_fail "exit code ${code:-none} after the box was destroyed"
echo "the failed start's box destroyed by another program: exit code 1"

# A flood of 2,000 events that the socket has taken in when the window is closed, 40 ms after
# the last one was sent: every one of them is in the file, and one notice line counts those read
# out of the socket at the end.
drops() {  # datagrams the kernel dropped at the socket on port 514
    local fields
    while read -r -a fields; do
        [[ ${fields[1]} == *:0202 ]] && echo "${fields[12]}" && return
    done < <(tail -n +2 /proc/net/udp)
}
rm -rf "$ws_work/run/Mikrotik.txt"
start "for the flood"
python3 - <<'PY'
import socket
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
for i in range(2000):
    mac = "02:1A:2B:%02X:%02X:%02X" % (i >> 16 & 255, i >> 8 & 255, i & 255)
    s.sendto(("<30>Dec 22 09:10:00 AP-Hall %s@wlan1: connected" % mac).encode(), ("127.0.0.1", 514))
PY
sleep 0.04
ws_alt_f4 || ws_fail "no window (flood)"
[[ $(drops) == 0 ]] || ws_fail "the kernel dropped $(drops) datagrams: the check proves nothing"
ws_wait_exit "$pid" 600
code=$ws_code
[[ -n $code ]] || ws_fail "the program did not end after the flood"
[[ $code -eq 0 ]] || ws_fail "exit code $code after the flood"
saved=$(LC_ALL=C grep -c $'\r$' "$ws_work/run/Mikrotik.txt" || true)
[[ $saved -eq 2000 ]] || ws_fail "$saved of 2000 lines of the flood saved"
# Each event once, in the order sent.
diff <(for ((i = 0; i < 2000; ++i)); do
    printf '02:1A:2B:%02X:%02X:%02X\n' $((i >> 16 & 255)) $((i >> 8 & 255)) $((i & 255))
done) <(LC_ALL=C grep -aoE " ID 02:1A:2B:[0-9A-F:]{8} $connected AP-Hall"$'\r$' \
    "$ws_work/run/Mikrotik.txt" | LC_ALL=C cut -d' ' -f3) >/dev/null ||
    ws_fail "the flood's lines are not its events in order"
waiting=$(LC_ALL=C grep -oE '^Vestrel: [0-9]+ datagrams? (were|was) waiting in the socket at the end' \
    "$ws_work/stderr" | grep -oE '[0-9]+' | head -1 || true)
echo "window closed 40 ms after a flood: $saved of 2000 lines saved, ${waiting:-none} read out at the end"
