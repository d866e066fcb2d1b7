#!/bin/bash
# contrib/'s raw log with the real daemon: rsyslog or syslog-ng started in the foreground in a
# temporary folder with a UDP input on a loopback address of its own and the shipped file
# included, changed only in the log file's path; RouterOS's lines sent in both datagram shapes;
# every line checked whole by routeros_raw_check, and the relay to Vestrel (contrib's relay file,
# included beside it with a listener of the test's in Vestrel's place) still getting its lines; then contrib/logrotate/routeros-raw run on it
# (its own state file, the daemon's reopen pointed at the test's daemon), a second batch sent, and
# both files checked, the older one after it was compressed.
# Usage: routeros_raw_test.sh rsyslog|syslog-ng RSYSLOGD SYSLOG_NG_ROOT CONTRIB CHECK MESSAGES
set -euo pipefail
source "$(dirname "$0")/../support/session.sh"
kind=$1 rsyslogd=$2 ng_root=$3 contrib=$4 check=$5 messages=$6

skip() {
    if [[ ${CI:-} == true ]]; then echo "$1" >&2; exit 1; fi
    echo "skipped: $1"; exit 77
}
[[ $kind == rsyslog && ! -x $rsyslogd ]] && skip "no $rsyslogd"
[[ $kind == syslog-ng && ! -x $ng_root/usr/sbin/syslog-ng ]] && skip "no syslog-ng in $ng_root"
command -v logrotate >/dev/null || skip "no logrotate"

work=$(mktemp -d)
pid= listener=
cleanup() {
    [[ -n $pid ]] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
    kill "$listener" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
# A loopback address of this run's own, so that parallel runs do not meet.
address=127.$((RANDOM % 200 + 20)).$((RANDOM % 250 + 1)).1
port=45600 relay_port=45601
log=$work/routeros/routeros.log

# `text` with `from` replaced by `to`, `from` standing in it exactly once.
replace_once() {
    python3 -c 'import sys
t, f, r = sys.argv[1], sys.argv[2], sys.argv[3]
if t.count(f) != 1: sys.exit("\"%s\" is not in the shipped file exactly once" % f)
sys.stdout.write(t.replace(f, r))' "$1" "$2" "$3"
}

# Vestrel's place: every datagram the relay forwards, one a line.
python3 - "$address" "$relay_port" "$work/relayed.log" <<'PY' &
import socket, sys
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind((sys.argv[1], int(sys.argv[2])))
with open(sys.argv[3], 'ab', buffering=0) as out:
    while True:
        out.write(s.recv(2048) + b'\n')
PY
listener=$!
sleep 0.3

if [[ $kind == rsyslog ]]; then
    replace_once "$(cat "$contrib/rsyslog/61-routeros-raw.conf")" /var/log/routeros/routeros.log \
        "$log" >"$work/raw.conf"
    replace_once "$(cat "$contrib/rsyslog/60-vestrel.conf")" 192.0.2.10 "$address" |
        sed "s/port=\"514\"/port=\"$relay_port\"/" >"$work/relay.conf"
    cat >"$work/daemon.conf" <<CONF
global(workDirectory="$work" net.enableDNS="off")
module(load="imudp")
input(type="imudp" address="$address" port="$port")
include(file="$work/relay.conf")
include(file="$work/raw.conf")
CONF
    "$rsyslogd" -n -f "$work/daemon.conf" -i "$work/daemon.pid" 2>"$work/daemon.err" &
    pid=$!
    reopen='[ ! -x /usr/lib/rsyslog/rsyslog-rotate ] || /usr/lib/rsyslog/rsyslog-rotate'
else
    replace_once "$(cat "$contrib/syslog-ng/routeros-raw.conf")" /var/log/routeros/routeros.log \
        "$log" >"$work/raw.conf"
    replace_once "$(cat "$contrib/syslog-ng/vestrel.conf")" 192.0.2.10 "$address" |
        sed "s/port(514)/port($relay_port)/" >"$work/relay.conf"
    modules=$(ls -d "$ng_root"/usr/lib/syslog-ng/[0-9]* | head -1)
    cat >"$work/daemon.conf" <<CONF
@version: $(basename "$modules")
options { chain_hostnames(off); flush_lines(0); use_dns(no); use_fqdn(no); dns_cache(no);
          stats_freq(0); };
source s_net { udp(ip("$address") port($port) flags(store-raw-message)); };
@include "$work/relay.conf"
@include "$work/raw.conf"
CONF
    LD_LIBRARY_PATH="$ng_root/usr/lib/syslog-ng" "$ng_root/usr/sbin/syslog-ng" --foreground \
        --no-caps --stderr --module-path="$modules" --cfgfile="$work/daemon.conf" \
        --pidfile="$work/daemon.pid" --persist-file="$work/daemon.persist" \
        --control="$work/daemon.ctl" 2>"$work/daemon.err" &
    pid=$!
    reopen='! systemctl -q is-active syslog-ng.service 2>/dev/null || systemctl reload syslog-ng.service'
fi
conf=$(replace_once "$(cat "$contrib/logrotate/routeros-raw")" "/var/log/routeros/routeros.log {" "$log {")
conf=$(replace_once "$conf" "$reopen" "kill -HUP $pid")
printf '%s\n' "$conf" >"$work/logrotate.conf"

# Waits until FILE holds N lines, showing the daemon's errors if it never does.
wait_lines() { ws_wait_lines "$1" "$2" "$work/daemon.err"; }

# Sends each message twice, with RouterOS's BSD header and without, until the first arrives.
send() {
    python3 - "$messages" "$address" "$port" <<'PY'
import socket, sys, time
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind((sys.argv[2], 0))
for line in open(sys.argv[1], encoding='utf-8').read().splitlines():
    topics, message = line.split('\t', 1)
    for shape in ('<30>Mar 16 08:02:15 Router ' + message, topics + ' ' + message):
        s.sendto(shape.encode('utf-8'), (sys.argv[2], int(sys.argv[3])))
        time.sleep(0.002)
PY
}

# The daemon's input is open once a probe arrives; the probe is moved out of the way.
for ((i = 0; i < 100; i++)); do
    python3 -c 'import socket, sys
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind((sys.argv[1], 0))
s.sendto(b"wireless,info probe", (sys.argv[1], int(sys.argv[2])))' "$address" "$port"
    [[ -s $log ]] && break
    sleep 0.1
done
wait_lines "$log" 1
n=$(wc -l <"$messages")
: >"$log"
send
wait_lines "$log" $((2 * n))
"$check" "$log" "$messages" "$address"
# The relay sent on each line that holds "connected", in both shapes, as it arrived.
relayed=$((2 * $(grep -c connected "$messages")))
wait_lines "$work/relayed.log" "$relayed"
cmp <(grep -v probe "$work/relayed.log") <(grep -v probe "$log" | cut -d' ' -f3- | grep connected) ||
    { echo "the relay's lines differ from the raw log's" >&2; exit 1; }

logrotate -s "$work/logrotate.state" -f "$work/logrotate.conf"
[[ -f $log.1 && ! -s $log ]] || { echo "not rotated" >&2; ls -l "$work/routeros" >&2; exit 1; }
send
wait_lines "$log" $((2 * n))
"$check" "$log" "$messages" "$address"
"$check" "$log.1" "$messages" "$address"
logrotate -s "$work/logrotate.state" -f "$work/logrotate.conf"
[[ -f $log.2.gz ]] || { echo "not compressed one rotation later" >&2; exit 1; }
gzip -dc "$log.2.gz" >"$work/older.log"
"$check" "$work/older.log" "$messages" "$address"
echo "$kind: raw log whole through two rotations"
