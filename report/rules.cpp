/*
 * Compares each sighting with the state kept for its client, then moves that state on. Both Apply
 * overloads end in one path: an open trouble disconnect is settled first, then the event's kind
 * decides between roam, band change, late disconnect and end of presence. The comparisons with the
 * old point and radio run before arrive() replaces them. Sightings must come in order, as each is
 * judged by what the client's earlier ones left behind.
 */
#include "report/rules.h"

namespace vestrel::report {

Event Rules::Apply(const Sighting& s) {
    if (s.client >= clients_.size()) clients_.resize(s.client + 1);
    Client& c = clients_[s.client];
    const LocalSeconds t = s.t;
    Event e;
    e.t = t;
    e.client = s.client;
    e.point = s.point;
    e.radio = s.radio;
    e.kind = s.kind;
    e.cause = s.cause;
    e.signal = s.signal;
    const bool weakSignal = s.signal && *s.signal < weak_dbm_;

    // A trouble disconnect whose next event is an arrival elsewhere, more than N later.
    if (c.troubleAt != kNoPoint) {
        // With N = 10 and trouble at P at 100, an arrival at Q at 111 is sticky, at 110 it is not.
        // Any next event clears troubleAt, so an episode is judged once.
        const LocalSeconds since = t - c.troubleTime;
        if (e.Arrival() && s.point != c.troubleAt && since > roam_seconds_) {
            e.stickyAt = c.troubleAt;
        }
        c.troubleAt = kNoPoint;
    }

    const auto leave = [&] {
        e.left = c.at;
        e.leftSince = c.atSince;
        c.at = kNoPoint;
        c.atRadio = kNoPoint;
    };
    // A reconnect or band change at the same point keeps atSince, so the stay runs on; only
    // another point ends it and starts a new one.
    const auto arrive = [&] {
        if (c.at != s.point) {
            if (c.at != kNoPoint) leave();
            e.arrived = true;
            c.at = s.point;
            c.atSince = t;
        }
        c.atRadio = s.radio;
        c.endedAt = kNoPoint;
        e.weak = weakSignal;
    };
    if (s.kind == EventKind::Roamed) {
        // The line names both radios: presence does not decide.
        if (s.fromPoint != s.point) {
            Roam(c, e, s.fromPoint, s.point, t);
        } else {
            e.bandChange = true;
        }
        arrive();
    } else if (s.kind == EventKind::Connect) {
        std::int32_t from = kNoPoint;
        if (c.at != kNoPoint) {
            if (c.at != s.point) {
                from = c.at;
            } else if (c.atRadio != s.radio) {
                e.bandChange = true;
            }
        } else if (c.endedAt != kNoPoint) {
            // With N = 10 and an end at A at 100, a connect at B at 110 is a roam, at 111 only an
            // arrival. A negative difference, from a clock that went back, counts as neither.
            const LocalSeconds since = t - c.endedTime;
            const bool within = since >= 0 && since <= roam_seconds_;
            if (c.endedAt != s.point) {
                if (within) from = c.endedAt;
            } else if (c.endedRadio != s.radio && within) {
                e.bandChange = true;
            }
        }
        if (from != kNoPoint) Roam(c, e, from, s.point, t);
        arrive();
    } else if (c.at != kNoPoint && (c.at != s.point || c.atRadio != s.radio)) {
        e.late = true;  // the old point or radio logging after the client moved on
    } else {
        // The client is here on this radio, or at no point. In the second case no stay ends, yet
        // the end is still recorded, so a connect elsewhere can roam from here.
        if (c.at != kNoPoint) leave();
        c.endedAt = s.point;
        c.endedRadio = s.radio;
        c.endedTime = t;
        const bool weakDrop = s.connectionLost && weakSignal;
        if (s.troubleCause || weakDrop) {
            e.trouble = true;
            e.weak = weakDrop;
            c.troubleAt = s.point;
            c.troubleTime = t;
        }
    }
    return e;
}

Event Rules::Apply(std::size_t client, std::int32_t point, EventKind kind, std::size_t cause,
                   bool troubleCause, LocalSeconds t) {
    Sighting s;
    s.client = client;
    s.point = point;
    // One radio a point, so radios never differ where points agree.
    s.radio = point;
    s.kind = kind;
    s.cause = cause;
    s.troubleCause = troubleCause;
    s.t = t;
    return Apply(s);
}

void Rules::Roam(Client& c, Event& e, std::int32_t from, std::int32_t to, LocalSeconds t) const {
    e.from = from;
    const LocalSeconds sinceRoam = t - c.roamTime;
    // Must read the last roam before it is overwritten below. With N = 10, A->B at 100 and B->A at
    // 108 is a ping-pong, and A->B at 115 is one again.
    e.pingPong =
        c.roamFrom == to && c.roamTo == from && sinceRoam >= 0 && sinceRoam <= roam_seconds_;
    c.roamFrom = from;
    c.roamTo = to;
    c.roamTime = t;
}

std::vector<OpenStay> Rules::OpenStays() const {
    std::vector<OpenStay> open;
    for (std::size_t id = 0; id < clients_.size(); ++id) {
        if (clients_[id].at != kNoPoint)
            open.push_back({id, clients_[id].at, clients_[id].atSince});
    }
    return open;
}

}  // namespace vestrel::report
