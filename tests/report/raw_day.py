#!/usr/bin/env python3
"""A CAPsMAN office day of RouterOS 7 client lines with its answers, for the report's test
through a real rsyslog. Writes the datagrams (one a line) and the answers as JSON.
Usage: raw_day.py DATAGRAMS ANSWERS
Three access points, names with spaces, radios named by CAPsMAN's name-format with and without
an "(SSID)" suffix; twelve clients move by "roamed to" between points (some straight back within
a minute: ping-pongs) and between the two radios of a point (band changes), drop with
"connection lost" weak (trouble, then more than a minute of silence and a connect at another
point: a sticky episode) or strong (no trouble, back at the same radio). Half the messages carry
their topics, half start with the MAC (rsyslog then takes "02:" for a tag)."""
import datetime as dt
import json
import random
import sys

rnd = random.Random(30)
aps = ["Hall cAP ac2", "Living room wAP ac2", "Office cAP ax"]


def radio(ap, band):
    word = "2G" if band == 2 else "5G"
    # The office's radios carry the SSID as newer RouterOS 7 writes them.
    return f"{word}-{aps[ap]}" + ("(Office WiFi)" if ap == 2 else "")


lines = []
answers = {"roams": 0, "ping_pong": 0, "band_changes": 0, "trouble": 0, "events": 0,
           "points": {ap: {"arrivals": [], "weak_drops": 0} for ap in aps}, "episodes": {}}
t0 = dt.datetime(2027, 1, 4, 8, 0, 0)


def emit(t, text):
    lines.append((t, text))
    answers["events"] += 1


def arrive(ap, signal):
    answers["points"][aps[ap]]["arrivals"].append(signal)


for c in range(12):
    mac = "02:1A:%02X:%02X:%02X:%02X" % (c, rnd.randrange(256), rnd.randrange(256), rnd.randrange(256))
    t = t0 + dt.timedelta(seconds=rnd.randrange(0, 1800))
    ap, band = rnd.randrange(3), rnd.choice([2, 5])
    signal = rnd.randint(-72, -45)
    emit(t, f"{mac}@{radio(ap, band)} connected, signal strength {signal}")
    arrive(ap, signal)
    sticky = c < 1  # this one drops weak again and again
    end = t0 + dt.timedelta(hours=6)
    while True:
        t += dt.timedelta(seconds=rnd.randrange(150, 1200))
        if t >= end:
            break
        r = rnd.random()
        here = radio(ap, band)
        if (sticky and r < 0.5) or r < 0.06:
            emit(t, f"{mac}@{here} disconnected, connection lost, signal strength {rnd.randint(-92, -76)}")
            answers["trouble"] += 1
            answers["points"][aps[ap]]["weak_drops"] += 1
            answers["episodes"][mac] = answers["episodes"].get(mac, 0) + 1
            t += dt.timedelta(seconds=rnd.randrange(120, 600))
            ap = (ap + 1) % 3
            signal = rnd.randint(-70, -50)
            emit(t, f"{mac}@{radio(ap, band)} connected, signal strength {signal}")
            arrive(ap, signal)
        elif r < 0.12:
            emit(t, f"{mac}@{here} disconnected, connection lost, signal strength {rnd.randint(-75, -55)}")
            t += dt.timedelta(seconds=30)
            signal = rnd.randint(-70, -50)
            emit(t, f"{mac}@{here} connected, signal strength {signal}")
            arrive(ap, signal)
        elif r < 0.72:
            new = (ap + rnd.randrange(1, 3)) % 3
            signal = rnd.randint(-84, -50)
            emit(t, f"{mac}@{here} roamed to {mac}@{radio(new, band)}, signal strength {signal}")
            arrive(new, signal)
            answers["roams"] += 1
            if rnd.random() < 0.2:
                t += dt.timedelta(seconds=rnd.randrange(5, 50))
                signal = rnd.randint(-84, -50)
                emit(t, f"{mac}@{radio(new, band)} roamed to {mac}@{here}, signal strength {signal}")
                arrive(ap, signal)
                answers["roams"] += 1
                answers["ping_pong"] += 1
            else:
                ap = new
        else:
            signal = rnd.randint(-70, -50)
            emit(t, f"{mac}@{here} roamed to {mac}@{radio(ap, 7 - band)}, signal strength {signal}")
            arrive(ap, signal)
            answers["band_changes"] += 1
            band = 7 - band

lines.sort(key=lambda x: x[0])
with open(sys.argv[1], "w") as out:
    for i, (t, text) in enumerate(lines):
        topics = "wireless,info " if i % 2 == 0 else ""
        out.write(f"<30>{t:%b} {t.day:2d} {t:%H:%M:%S} Router {topics}{text}\n")
points = {}
for name, p in answers["points"].items():
    s = sorted(p["arrivals"])
    points[name] = {"weak_drops": p["weak_drops"],
                    "signal": {"arrivals": len(s), "median": s[(len(s) - 1) // 2] if s else None,
                               "weak": sum(1 for x in s if x < -75)}}
answers["points"] = points
answers["sticky"] = sorted(m for m, n in answers.pop("episodes").items() if n >= 3)
with open(sys.argv[2], "w") as out:
    json.dump(answers, out, indent=1)
