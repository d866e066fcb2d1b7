#!/usr/bin/env python3
# The RouterOS messages of routeros-lines.tsv as an access point sends them: each line's message
# without the stamp a copy put in front of it (the /log print time, a receiver's stamp and host,
# a capture's headers), its topics written as RouterOS writes them ("wireless,info", no space).
# Prints "topics<TAB>message" per line; lines that carry no RouterOS message are left out.
import re, sys

def message_of(line):
    line = line.strip()
    m = re.match(r'^.*?<\d+>(\w{3} [ \d]\d \d\d:\d\d:\d\d) \S+ (.*)$', line)
    if m:  # a BSD datagram as captured or stored: no topics in it
        return None, m.group(2)
    m = re.match(r'^(?:line: )?\d{4}-\d\d-\d\dT\S+ (?:<\d+>)?(.*)$', line)
    if m:
        line = m.group(1)
    m = re.match(r'^\w{3} \d\d \d\d:\d\d:\d\d \S+ \S+\[\d+\]: (.*)$', line)
    if m:
        line = m.group(1)
    line = re.sub(r'^(?:\w{3}/\d\d(?:/\d{4})? )?\d\d:\d\d:\d\d ', '', line)
    line = re.sub(r'^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d ', '', line)
    m = re.match(r'^([a-z-]+(?:, ?[a-z-]+)+) (.*)$', line)
    if m:
        return m.group(1).replace(', ', ','), m.group(2)
    return None, line

rows = [l.rstrip('\n').split('\t') for l in open(sys.argv[1], encoding='utf-8')][1:]
for row in rows:
    if '=' in row[0] and 'MESSAGE=' in row[0]:
        continue  # syslog-ng's key=value view, no message of its own
    topics, message = message_of(row[0])
    if topics is None:
        topics = 'wireless,info' if '@' in message else 'system,info'
    print(topics + '\t' + message)
