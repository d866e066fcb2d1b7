#!/usr/bin/env python3
"""One measured stream for the Windows program's window benchmark (bench/windows_window.sh).

Sends COUNT access-point events at RATE a second to 127.0.0.1:514 and follows "Mikrotik.txt" in
DIR until every event's line is there or TIMEOUT seconds have passed since the last datagram.
Prints one line of key=value pairs: sent, lines (in the file), missing (expected lines not
there), disordered (lines out of place), lag (seconds from the last datagram sent to the last
line in the file; "none" when not all arrived).

Usage: windows_window.py DIR RATE COUNT [TIMEOUT] [SEED]
"""

import os
import random
import socket
import sys
import time

# Windows-1251: " подключился к " and " отключился от ".
CONNECTED_TO = b" \xef\xee\xe4\xea\xeb\xfe\xf7\xe8\xeb\xf1\xff \xea "
DISCONNECTED_FROM = b" \xee\xf2\xea\xeb\xfe\xf7\xe8\xeb\xf1\xff \xee\xf2 "
HEADER = b"<30>Dec 22 09:07:03 "


def traffic(count, seed):
    """Datagrams and the event line (without its stamp) each must give, in order.

    New clients connect, and once thirty are connected every other event disconnects one of them
    at random: every pane changes, the connected lists by deletes in the middle."""
    rng = random.Random(seed)
    connected = []
    next_client = 0
    for i in range(count):
        if len(connected) < 30 or i % 2 == 0:
            n = next_client
            next_client += 1
            mac = b"02:%02X:%02X:%02X:%02X:%02X" % (
                (n >> 24) & 0xFF, (n >> 16) & 0xFF, (n >> 8) & 0xFF, n & 0xFF, (n * 7) & 0xFF)
            point = b"AP-%02d" % (n % 20)
            connected.append((mac, point))
            yield (HEADER + point + b" " + mac + b"@wlan1: connected, signal strength -61",
                   b" ID " + mac + CONNECTED_TO + point)
        else:
            mac, point = connected.pop(rng.randrange(len(connected)))
            yield (HEADER + point + b" " + mac + b"@wlan1: disconnected",
                   b" ID " + mac + DISCONNECTED_FROM + point)


class FileFollower:
    """Reads the lines appended to a file, from its start."""

    def __init__(self, path):
        self.path = path
        self.offset = 0
        self.partial = b""
        self.lines = []

    def poll(self):
        try:
            with open(self.path, "rb") as f:
                f.seek(self.offset)
                data = f.read()
        except FileNotFoundError:
            return
        if not data:
            return
        self.offset += len(data)
        parts = (self.partial + data).split(b"\r\n")
        self.partial = parts.pop()
        self.lines.extend(parts)


def main():
    directory, rate, count = sys.argv[1], float(sys.argv[2]), int(sys.argv[3])
    timeout = float(sys.argv[4]) if len(sys.argv) > 4 else 60.0
    seed = int(sys.argv[5]) if len(sys.argv) > 5 else 1
    stream = list(traffic(count, seed))
    expected = [line for _, line in stream]
    follower = FileFollower(os.path.join(directory, "Mikrotik.txt"))

    sender = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    start = time.perf_counter()
    for i, (datagram, _) in enumerate(stream):
        due = start + i / rate
        while True:
            now = time.perf_counter()
            if now >= due:
                break
            if due - now > 0.002:
                time.sleep(due - now - 0.001)
        sender.sendto(datagram, ("127.0.0.1", 514))
    last_sent = time.perf_counter()

    lag = None
    while time.perf_counter() - last_sent < timeout:
        follower.poll()
        if len(follower.lines) >= count:
            lag = time.perf_counter() - last_sent
            break
        time.sleep(0.0005)
    follower.poll()

    # Each line is the stamp, then " ID " and the event.
    got = [line[line.find(b" ID "):] if b" ID " in line else line for line in follower.lines]
    present = set(got)
    missing = sum(1 for line in expected if line not in present)
    positions = {line: i for i, line in enumerate(expected)}
    order = [positions[line] for line in got if line in positions]
    disordered = sum(1 for a, b in zip(order, order[1:]) if b <= a)
    print("sent=%d lines=%d missing=%d disordered=%d lag=%s" % (
        count, len(got), missing, disordered, "none" if lag is None else "%.4f" % lag))


if __name__ == "__main__":
    main()
