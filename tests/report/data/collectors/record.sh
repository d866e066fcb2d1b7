#!/bin/bash
# Records what real rsyslog and syslog-ng write to their files when RouterOS sends them the
# messages of ../routeros-lines.tsv (messages.py), in RouterOS's two datagram shapes: with
# bsd-syslog=yes ("<30>Mar 16 08:02:15 Router " before the message, no topics) and with it off
# (the topics first, no header). Each daemon runs in the foreground in a temporary folder, on a
# UDP port of 127.0.0.1 only; the files are copied here. Usage: record.sh [syslog-ng root]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
ng_root=${1:-/opt/vestrel-test/syslog-ng}
work=$(mktemp -d)
trap 'kill $(cat "$work"/*.pid 2>/dev/null) 2>/dev/null || true; rm -rf "$work"' EXIT
rs_port=45514 ng_port=45515

cat >"$work/rsyslog.conf" <<CONF
global(workDirectory="$work" net.enableDNS="off")
module(load="imudp")
input(type="imudp" address="127.0.0.1" port="$rs_port")
template(name="Raw" type="string" string="%timegenerated:::date-rfc3339% %fromhost-ip% %rawmsg%\n")
action(type="omfile" file="$work/rsyslog-traditional.log" template="RSYSLOG_TraditionalFileFormat")
action(type="omfile" file="$work/rsyslog-iso.log" template="RSYSLOG_FileFormat")
action(type="omfile" file="$work/rsyslog-raw.log" template="Raw")
CONF
modules=$(ls -d "$ng_root"/usr/lib/syslog-ng/[0-9]* | head -1)
cat >"$work/syslog-ng.conf" <<CONF
@version: $(basename "$modules")
options { chain_hostnames(off); flush_lines(0); use_dns(no); use_fqdn(no); dns_cache(no);
          stats_freq(0); };
source s_net { udp(ip("127.0.0.1") port($ng_port) flags(store-raw-message)); };
destination d_default { file("$work/syslog-ng-default.log"); };
destination d_raw { file("$work/syslog-ng-raw.log" template("\${R_ISODATE} \${SOURCEIP} \${RAWMSG}\n")); };
log { source(s_net); destination(d_default); destination(d_raw); };
CONF

/usr/sbin/rsyslogd -n -f "$work/rsyslog.conf" -i "$work/rsyslogd.pid" &
LD_LIBRARY_PATH="$ng_root/usr/lib/syslog-ng" "$ng_root/usr/sbin/syslog-ng" -F \
    --module-path="$modules" --cfgfile="$work/syslog-ng.conf" --pidfile="$work/syslog-ng.pid" \
    --persist-file="$work/syslog-ng.persist" --control="$work/syslog-ng.ctl" &
sleep 2

python3 - "$here/messages.py" "$here/../routeros-lines.tsv" "$rs_port" "$ng_port" <<'PY'
import socket, subprocess, sys, time
out = subprocess.run(['python3', sys.argv[1], sys.argv[2]], check=True, capture_output=True,
                     text=True).stdout
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
for line in out.splitlines():
    topics, message = line.split('\t', 1)
    for shape in ('<30>Mar 16 08:02:15 Router ' + message, topics + ' ' + message):
        for port in (int(sys.argv[3]), int(sys.argv[4])):
            s.sendto(shape.encode('utf-8'), ('127.0.0.1', port))
        time.sleep(0.002)
PY
sleep 2
kill "$(cat "$work/rsyslogd.pid")" "$(cat "$work/syslog-ng.pid")"
sleep 1
for f in "$work"/*.log; do cp "$f" "$here/"; done
{
    echo "rsyslogd $(/usr/sbin/rsyslogd -v | sed -n '1s/^rsyslogd *//; 1s/ compiled.*//p')"
    echo "syslog-ng $(cat "$ng_root/VERSION" 2>/dev/null || echo unknown)"
    echo "recorded $(date -u +%Y-%m-%dT%H:%M:%SZ) by tests/report/data/collectors/record.sh"
} >"$here/VERSIONS"
python3 "$here/messages.py" "$here/../routeros-lines.tsv" >"$here/messages.tsv"
