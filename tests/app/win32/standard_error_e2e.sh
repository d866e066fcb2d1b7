#!/usr/bin/env bash
# The Windows program started with standard error a pipe that is full and that nobody reads,
# under Wine and Xvfb in a private network namespace: 100 senders without a syslog header make
# 100 notices due at once. The events keep reaching "Mikrotik.txt", every notice is in
# notices.txt, and closing the window (Alt+F4) ends the program with exit code 0 while the pipe
# is still full. A second run then reads the pipe: each notice is either on it or counted in the
# line that says how many were left out, and the program ends as before.
# Usage: standard_error_e2e.sh <vestrel.exe> <wine prefix to copy>
set -euo pipefail
source "$(dirname "$0")/../../support/session.sh"

[[ ${1:-} == --inside ]] && shift || ws_enter_namespace --prefix "$2" bash "$0" --inside "$@"
program=$(realpath "$1") template=$(realpath "$2")

pid=
ws_on_exit '[[ -n $pid ]] && kill "$pid" 2>/dev/null'
ws_session vestrel-test "$template"
export LC_ALL=C  # the files' bytes as they are

# Runs vestrel.exe in $ws_work/run with standard error the write end of a pipe filled first,
# whose read end only this helper holds; it reads nothing until $ws_work/drain exists, then
# appends what it reads to $ws_work/stderr. Its exit code is the program's.
start() {
    rm -f "$ws_work/drain" "$ws_work/stderr" "$ws_work/filled"
    python3 - "$ws_work" "$ws_wine" "$program" <<'PY' &
import fcntl, os, subprocess, sys, time
work, command = sys.argv[1], sys.argv[2:]
read_end, write_end = os.pipe()
os.set_blocking(write_end, False)
filled = 0
try:
    while True:
        filled += os.write(write_end, b"filler line ...\n")
except BlockingIOError:
    pass
os.set_blocking(write_end, True)  # the program gets the pipe as it would from a shell
with open(os.path.join(work, "filled"), "w") as f:
    f.write(str(filled))
child = subprocess.Popen(command, cwd=os.path.join(work, "run"), stdin=subprocess.DEVNULL,
                         stdout=subprocess.DEVNULL, stderr=write_end)
os.close(write_end)
drain = os.path.join(work, "drain")
while child.poll() is None and not os.path.exists(drain):
    time.sleep(0.05)
if os.path.exists(drain):
    os.set_blocking(read_end, False)
    with open(os.path.join(work, "stderr"), "ab") as out:
        while True:
            running = child.poll() is None
            try:
                while chunk := os.read(read_end, 65536):
                    out.write(chunk)
                    out.flush()
            except BlockingIOError:
                pass
            if not running:
                break
            time.sleep(0.05)
child.wait()
sys.exit(child.returncode if child.returncode >= 0 else 128 - child.returncode)
PY
    pid=$!
    for _ in $(seq 100); do [[ -s $ws_work/filled ]] && break; sleep 0.1; done
    for _ in $(seq 300); do ws_bound && break; sleep 0.1; done
    ws_bound || ws_fail "vestrel.exe did not bind 514 ($1)"
    [[ $(cat "$ws_work/filled") -ge 4096 ]] || ws_fail "the pipe was not filled ($1)"
}

# 100 senders without a syslog header (one notice each), then 100 proper connects from one
# point, then a marker: once that is in the file, everything before it has been handled.
send_all() {
    python3 - <<'PY'
import socket
for i in range(1, 101):
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind((f"127.0.1.{i}", 0))
    s.sendto(b"wireless,info 02:AA:BB:CC:DD:02@wlan1: connected", ("127.0.0.1", 514))
    s.close()
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind(("127.0.0.3", 0))
for i in range(100):
    s.sendto(f"<30>Dec 26 01:00:00 AP-Yard 02:AA:BB:CC:{i // 256:02X}:{i % 256:02X}@wlan1: connected".encode(),
             ("127.0.0.1", 514))
s.sendto(b"<30>Dec 26 09:00:00 AP-Marker 02:FF:FF:FF:FF:FF@wlan1: connected", ("127.0.0.1", 514))
PY
}
notices() { find "$WINEPREFIX/drive_c/users" -path '*/Vestrel/notices.txt' -exec cat {} + 2>/dev/null; }
no_header() { notices | grep -cE 'Vestrel: 127\.0\.1\.[0-9]+ ' || true; }

# Every event in the file while the notices are due: the main thread never waited on the pipe.
events_arrive() {  # <which run> <notices in notices.txt before it>
    for _ in $(seq 300); do grep -qF ' ID 02:FF:FF:FF:FF:FF ' "$ws_work/run/Mikrotik.txt" 2>/dev/null && break; sleep 0.1; done
    grep -qF ' ID 02:FF:FF:FF:FF:FF ' "$ws_work/run/Mikrotik.txt" ||
        ws_fail "the events stopped with standard error full ($1)"
    [[ $(grep -cE ' ID 02:AA:BB:CC:[0-9A-F]{2}:[0-9A-F]{2} .* AP-Yard'$'\r$' "$ws_work/run/Mikrotik.txt") -eq 100 ]] ||
        ws_fail "not 100 events in the file ($1): $(grep -c . "$ws_work/run/Mikrotik.txt") lines"
    for _ in $(seq 100); do [[ $(no_header) -ge $(($2 + 100)) ]] && break; sleep 0.1; done
    [[ $(no_header) -eq $(($2 + 100)) ]] || ws_fail "not 100 notices in notices.txt ($1): $(($(no_header) - $2))"
}

closes() {  # <which run>: Alt+F4 ends the program with exit code 0 (a hang guard of 10 s)
    ws_alt_f4 || ws_fail "no window ($1)"
    ws_wait_exit "$pid" 100
    [[ -n $ws_code ]] || ws_fail "the program did not end after Alt+F4 ($1)"
    [[ $ws_code -eq 0 ]] || ws_fail "exit code $ws_code after Alt+F4 ($1)"
    pid=
    if ws_bound; then ws_fail "port 514 still bound ($1)"; fi
}

mkdir -p "$ws_work/run"
start "a pipe nobody reads"
send_all
events_arrive "a pipe nobody reads" 0
closes "a pipe nobody reads"
echo "standard error a full pipe nobody reads: 101 events in the file, 100 notices in notices.txt, Alt+F4 ends with exit code 0"

# The same, then the pipe read: the notices that waited come out, and the ones that found the
# writer's queue full are counted where they would have been.
rm -f "$ws_work/run/Mikrotik.txt"
start "a pipe read late"
send_all
events_arrive "a pipe read late" 100
touch "$ws_work/drain"
counted=
for _ in $(seq 100); do
    counted=$(grep -aoE '^Vestrel: [0-9]+ more notices? (were|was) left out here: standard error did not take (them|it) in time\.'$'\r$' "$ws_work/stderr" 2>/dev/null | grep -oE '[0-9]+' | head -1) || true
    [[ -n $counted ]] && break
    sleep 0.1
done
[[ -n $counted ]] || ws_fail "no line counts the notices left out: $(grep -a Vestrel "$ws_work/stderr" | tail -3)"
written=$(grep -acE '^Vestrel: 127\.0\.1\.[0-9]+ .*'$'\r$' "$ws_work/stderr") || true
[[ $((written + counted)) -eq 100 ]] ||
    ws_fail "$written notices written and $counted counted, not 100"
[[ $written -ge 1 && $written -le 65 ]] || ws_fail "$written notices written: the queue holds 64"
# The count stands after the last line written: the ones it counts came after that line.
grep -a 'Vestrel: ' "$ws_work/stderr" | tail -1 | grep -qE 'more notices? (were|was) left out here' ||
    ws_fail "the count is not after the notices written: $(grep -a 'Vestrel: ' "$ws_work/stderr" | tail -2)"
closes "a pipe read late"
echo "the pipe read late: $written notices on it and $counted counted as left out; Alt+F4 ends with exit code 0"

# Port 514 taken, standard error full and unread: the failed start's text cannot go, but the
# "Application Error" box comes all the same, and its OK (Return, pressed until the program
# ends, since the box cannot be seen from outside the Wine desktop) ends it with exit code 1.
python3 - <<'PY' &
import socket, time
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind(("0.0.0.0", 514))
time.sleep(60)
PY
holder=$!
ws_on_exit "kill $holder 2>/dev/null"
for _ in $(seq 100); do ws_bound && break; sleep 0.1; done
start "port 514 taken"
ended=
for _ in $(seq 40); do
    xdotool key --clearmodifiers Return 2>/dev/null || true
    ws_wait_exit "$pid" 5
    [[ -n $ws_code ]] && ended=1 && break
done
[[ -n $ended ]] || ws_fail "no box to answer after a failed start with standard error full"
[[ $ws_code -eq 1 ]] || ws_fail "exit code $ws_code after a failed start with standard error full"
pid=
echo "port taken with standard error full: the box came, exit code 1"
