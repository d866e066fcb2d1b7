#!/usr/bin/env bash
# The Windows program told by an access point in RouterOS's default remote format, under Wine
# and Xvfb in a private network namespace: the point sends from 127.0.0.2, and one notice naming
# it reaches %LOCALAPPDATA%\Vestrel\notices.txt, the Application event log (which Wine only
# prints on its "eventlog" debug channel) and the redirected standard error; proper lines from
# 127.0.0.3 give none.
# Usage: sender_format_e2e.sh <vestrel.exe> <wine prefix to copy>
set -euo pipefail

if [[ ${1:-} != --inside ]]; then
    VESTREL_WINEPREFIX=$2 WINEPREFIX=$2 "$(dirname "$0")/../../../cmake/wine-run.sh" cmd /c exit \
        >/dev/null 2>&1 || true
    flags=(--net --uts)
    [[ $(id -u) -eq 0 ]] || flags+=(--user --map-root-user)
    if ! unshare "${flags[@]}" true 2>/dev/null; then
        if [[ ${CI:-} == true ]]; then
            echo "FAILED: no private network namespace here (required under CI)" >&2
            exit 1
        fi
        echo "no private network namespace here; skipped"
        exit 77
    fi
    exec unshare "${flags[@]}" bash "$0" --inside "$@"
fi
shift
program=$(realpath "$1") template=$(realpath "$2")

work=$(mktemp -d)
xvfb= pid=
cleanup() {
    [[ -n $pid ]] && kill "$pid" 2>/dev/null || true
    [[ -n ${WINEPREFIX:-} ]] && /usr/lib/wine/wineserver64 -k 2>/dev/null || true
    [[ -n $xvfb ]] && kill "$xvfb" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

hostname vestrel-test
ip link set lo up
cp -al "$template" "$work/prefix"
for reg in "$work/prefix"/*.reg; do cp --remove-destination "$template/${reg##*/}" "$reg"; done
# Not the template's notices (other tests write there): a hard link would append to its file.
find "$work/prefix/drive_c/users" -path '*/AppData/Local/Vestrel' -type d -prune -exec rm -rf {} +
export WINEPREFIX=$work/prefix WINEDEBUG=-all,warn+eventlog WINEDLLOVERRIDES="mscoree,mshtml=" \
    LANG=ru_RU.UTF-8

for display in $(seq 131 170); do
    [[ -e /tmp/.X11-unix/X$display || -e /tmp/.X$display-lock ]] && continue
    Xvfb ":$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb=$!
    break
done
[[ -n $xvfb ]] || fail "no free display"
export DISPLAY=:$display
for _ in $(seq 50); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done

bound() { grep -q ' 00000000:0202 ' /proc/net/udp; }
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

mkdir -p "$work/run"
(cd "$work/run" && exec /usr/lib/wine/wine64 "$program" 2>"$work/stderr") &
pid=$!
for _ in $(seq 300); do bound && break; sleep 0.1; done
bound || fail "vestrel.exe did not bind 514"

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
    fail "no notice in notices.txt: $(notices)"
# Every datagram sent has been handled by the time the program has taken the last one; then the
# proper sender must have given no notice, and the wrong one exactly one.
for _ in $(seq 100); do [[ $(grep -c $'\r$' "$work/run/Mikrotik.txt" 2>/dev/null) -ge 11 ]] && break; sleep 0.1; done
[[ $(grep -c $'\r$' "$work/run/Mikrotik.txt") -eq 11 ]] || fail "not 11 lines in Mikrotik.txt"
[[ $(notices | grep -c 'sends its log without a syslog header') -eq 1 ]] || fail "not one notice: $(notices)"
notices | grep -q 127.0.0.3 && fail "a notice for proper lines: $(notices)"
grep -qF "$line" "$work/stderr" || fail "no notice on the redirected standard error"
grep -q "eventlog.*$line" "$work/stderr" || fail "no event log entry: $(grep eventlog "$work/stderr")"
echo "default format from 127.0.0.2: one notice in notices.txt, the event log and standard error"
