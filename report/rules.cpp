#include "report/rules.h"

namespace vestrel::report {

Event Rules::Apply(std::size_t client, std::int32_t point, EventKind kind, std::size_t cause,
                   bool troubleCause, LocalSeconds t) {
    if (client >= clients_.size()) clients_.resize(client + 1);
    Client& c = clients_[client];
    Event e;
    e.t = t;
    e.client = client;
    e.point = point;
    e.kind = kind;
    e.cause = cause;

    // A trouble disconnect whose next event is a connect elsewhere, more than N later.
    if (c.troubleAt != kNoPoint) {
        const LocalSeconds since = t - c.troubleTime;
        if (kind == EventKind::Connect && point != c.troubleAt && since > roam_seconds_) {
            e.stickyAt = c.troubleAt;
        }
        c.troubleAt = kNoPoint;
    }

    const auto leave = [&] {
        e.left = c.at;
        e.leftSince = c.atSince;
        c.at = kNoPoint;
    };
    if (kind == EventKind::Connect) {
        std::int32_t from = kNoPoint;
        if (c.at != kNoPoint) {
            if (c.at != point) from = c.at;
        } else if (c.endedAt != kNoPoint && c.endedAt != point) {
            const LocalSeconds since = t - c.endedTime;
            if (since >= 0 && since <= roam_seconds_) from = c.endedAt;
        }
        if (from != kNoPoint) {
            e.from = from;
            const LocalSeconds sinceRoam = t - c.roamTime;
            e.pingPong = c.roamFrom == point && c.roamTo == from && sinceRoam >= 0 &&
                         sinceRoam <= roam_seconds_;
            c.roamFrom = from;
            c.roamTo = point;
            c.roamTime = t;
        }
        if (c.at != point) {
            if (c.at != kNoPoint) leave();
            e.arrived = true;
            c.at = point;
            c.atSince = t;
        }
        c.endedAt = kNoPoint;
    } else if (c.at != kNoPoint && c.at != point) {
        e.late = true;  // the old point logging after the client moved on
    } else {
        if (c.at != kNoPoint) leave();
        c.endedAt = point;
        c.endedTime = t;
        if (troubleCause) {
            e.trouble = true;
            c.troubleAt = point;
            c.troubleTime = t;
        }
    }
    return e;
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
