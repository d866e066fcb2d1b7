#!/bin/bash
# One generated CAPsMAN day (raw_day.py, with its answers) sent as RouterOS's datagrams to a real
# rsyslog started in the foreground in a temporary folder, with a UDP input on a loopback address
# of its own, writing rsyslog's two file formats and contrib's raw log; vestrel-report --json on
# each file must give the day's answers. The raw log stamps a line when it arrived (the day takes
# a second to send): there the figures that time decides differ as worked out below (ping-pongs
# and sticky clients are not asked of it).
# Usage: raw_day_test.sh RSYSLOGD CONTRIB VESTREL_REPORT RAW_DAY_PY
set -euo pipefail
source "$(dirname "$0")/../support/session.sh"
rsyslogd=$1 contrib=$2 report=$3 day=$4

if [[ ! -x $rsyslogd ]]; then
    if [[ ${CI:-} == true ]]; then echo "no $rsyslogd" >&2; exit 1; fi
    echo "skipped: no $rsyslogd"; exit 77
fi

work=$(mktemp -d)
pid=
cleanup() {
    [[ -n $pid ]] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
address=127.$((RANDOM % 200 + 20)).$((RANDOM % 250 + 1)).2
port=45610

python3 "$day" "$work/day.datagrams" "$work/answers.json"
sed "s|/var/log/routeros/routeros.log|$work/raw.log|" "$contrib/rsyslog/61-routeros-raw.conf" \
    >"$work/raw.conf"
grep -q "$work/raw.log" "$work/raw.conf" || { echo "the raw log's path is not in contrib's file" >&2; exit 1; }
cat >"$work/daemon.conf" <<CONF
global(workDirectory="$work" net.enableDNS="off")
module(load="imudp")
input(type="imudp" address="$address" port="$port")
if \$inputname == "imudp" then {
    action(type="omfile" file="$work/traditional.log" template="RSYSLOG_TraditionalFileFormat")
    action(type="omfile" file="$work/iso.log" template="RSYSLOG_FileFormat")
}
include(file="$work/raw.conf")
CONF
"$rsyslogd" -n -f "$work/daemon.conf" -i "$work/daemon.pid" 2>"$work/daemon.err" &
pid=$!

# Waits until FILE holds N lines, showing the daemon's errors if it never does.
wait_lines() { ws_wait_lines "$1" "$2" "$work/daemon.err"; }

# The input is open once a probe arrives; the files then start empty.
for ((i = 0; i < 100; i++)); do
    python3 -c 'import socket, sys
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind((sys.argv[1], 0))
s.sendto(b"<30>Jan  4 07:00:00 Router system,info probe", (sys.argv[1], int(sys.argv[2])))' \
        "$address" "$port"
    [[ -s $work/iso.log ]] && break
    sleep 0.1
done
wait_lines "$work/iso.log" 1
wait_lines "$work/raw.log" 1
wait_lines "$work/traditional.log" 1
: >"$work/iso.log"; : >"$work/raw.log"; : >"$work/traditional.log"

python3 - "$work/day.datagrams" "$address" "$port" <<'PY'
import socket, sys, time
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind((sys.argv[2], 0))
for line in open(sys.argv[1], encoding="utf-8").read().splitlines():
    s.sendto(line.encode("utf-8"), (sys.argv[2], int(sys.argv[3])))
    time.sleep(0.001)
PY
n=$(wc -l <"$work/day.datagrams")
for f in traditional iso raw; do wait_lines "$work/$f.log" "$n"; done

for f in traditional:rsyslog iso:rsyslog-iso raw:rsyslog-iso; do
    file=$work/${f%%:*}.log format=${f#*:}
    "$report" --json "$file" >"$work/${f%%:*}.json" 2>"$work/report.err" ||
        { cat "$work/report.err" >&2; exit 1; }
    python3 - "$work/${f%%:*}.json" "$work/answers.json" "$format" "${f%%:*}" <<'PY'
import json, sys
got, want = json.load(open(sys.argv[1])), json.load(open(sys.argv[2]))
format, kind = sys.argv[3], sys.argv[4]
wrong = []
def check(what, g, w):
    if g != w:
        wrong.append(f"{what}: {g}, the day's answer {w}")
check("format", got["sources"][0]["format"], format)
check("events", got["events"], want["events"])
check("points", sorted(p["name"] for p in got["points"]), sorted(want["points"]))
# Arriving within a second, each weak drop's connect at another point comes within a minute of
# it in the raw log: a roam there too.
check("roams", sum(r["count"] for r in got["roams"]),
      want["roams"] + (want["trouble"] if kind == "raw" else 0))
check("band changes", got["band_changes"], want["band_changes"])
check("trouble", sum(p["trouble"] for p in got["points"]), want["trouble"])
for p in got["points"]:
    w = want["points"].get(p["name"], {})
    check(p["name"] + " weak drops", p["weak_drops"], w.get("weak_drops"))
    check(p["name"] + " signal", p["signal"], w.get("signal"))
    check(p["name"] + " radios", len(p["radios"]), 2)
if kind != "raw":
    check("ping-pongs", got["ping_pong"], want["ping_pong"])
    check("sticky clients", sorted(s["client"] for s in got["problems"]["sticky"]), want["sticky"])
if wrong:
    sys.exit(kind + ": " + "; ".join(wrong))
print(f"{kind} ({format}): {got['events']} events, {sum(r['count'] for r in got['roams'])} roams, "
      f"{got['band_changes']} band changes as the day has them")
PY
done
