// The rules, in one place: they follow every client from point to point and turn each
// observation into an Event with what they worked out. Names compare without letter case, and
// "within N" is 0 <= dt <= N for N = roamSeconds:
// - A connect at B puts the client at B and takes it from any other point. A disconnect at P ends
//   its presence when it is at P (or at no point); one that names another point than the one it is
//   at is a late disconnect: it counts in P's disconnects and causes and changes nothing else.
// - A roam A->B is a connect at B != A while the client is at A, or, at no point, within N after
//   a disconnect (not a late one) ended it at A. A reconnect at the same point is none.
// - A ping-pong is a roam B->A within N after the same client's roam A->B.
// - Trouble is a disconnect, not a late one, whose note is trouble (report/causes.h). A sticky
//   episode is a trouble disconnect at P after which the client's next event is a connect at
//   another point more than N later.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "report/observation.h"
#include "report/stamp.h"

namespace vestrel::report {

inline constexpr std::int32_t kNoPoint = -1;

// One event with what the rules made of it. Clients, points and causes are numbers of the
// reading's name tables.
struct Event {
    LocalSeconds t = 0;
    std::size_t client = 0;
    std::int32_t point = 0;
    EventKind kind = EventKind::Connect;
    std::size_t cause = 0;  // a disconnect's note
    // A connect that was a roam, from this point; kNoPoint for none.
    std::int32_t from = kNoPoint;
    bool pingPong = false;  // a roam back within N after the roam out
    bool late = false;      // a disconnect from a point the client had left
    bool trouble = false;   // a trouble disconnect
    // The client's previous event, a trouble disconnect at this point, began a sticky episode.
    std::int32_t stickyAt = kNoPoint;
    // Presence: the stay this event ended (at `left`, since `leftSince`; kNoPoint for none), and
    // whether it began one at `point`. An event that ends one and begins another ends it first.
    std::int32_t left = kNoPoint;
    LocalSeconds leftSince = 0;
    bool arrived = false;

    bool Roam() const { return from != kNoPoint; }
};

// A client still present at a point when the history ends.
struct OpenStay {
    std::size_t client = 0;
    std::int32_t point = 0;
    LocalSeconds since = 0;
};

class Rules {
public:
    explicit Rules(std::int64_t roamSeconds) : roam_seconds_(roamSeconds) {}

    // The event of `client` at `point` at `t`; `troubleCause` tells whether a disconnect's note is
    // trouble. Events come in the history's order.
    Event Apply(std::size_t client, std::int32_t point, EventKind kind, std::size_t cause,
                bool troubleCause, LocalSeconds t);

    // Clients present somewhere, by client number.
    std::vector<OpenStay> OpenStays() const;

private:
    struct Client {
        std::int32_t at = kNoPoint;  // the point it is present at
        LocalSeconds atSince = 0;
        std::int32_t endedAt = kNoPoint;  // where a disconnect (not a late one) last ended it
        LocalSeconds endedTime = 0;
        std::int32_t roamFrom = kNoPoint;  // its last roam
        std::int32_t roamTo = kNoPoint;
        LocalSeconds roamTime = 0;
        std::int32_t troubleAt = kNoPoint;  // its last event was a trouble disconnect here
        LocalSeconds troubleTime = 0;
    };

    std::int64_t roam_seconds_;
    std::vector<Client> clients_;
};

}  // namespace vestrel::report
