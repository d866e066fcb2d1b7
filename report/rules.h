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
// The access points' own logs name the radio too (a host and an interface; its point comes from
// the names) and carry the signal. There, beside the rules above:
// - A radio's disconnect while the client is at another radio is late too.
// - "roamed to" between radios of two points is a roam A->B that puts the client at B, whatever
//   presence said; between two radios of one point it is a band change. A band change is also a
//   connect at a radio of P within N after a disconnect (not a late one) at another radio of P, or
//   while the client is at P on another radio: no roam, and no new stay.
// - Trouble also is a disconnect (not a late one) whose reason is "connection lost" and whose
//   signal is below the weak threshold: a weak drop.
// - An arrival is a connect or the arriving end of "roamed to"; a weak one's signal is below the
//   threshold. A "roamed to" is the client's next event for ping-pongs and sticky episodes.
// Vestrel's own file has one radio a point and no signal: the first rules alone decide there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "report/observation.h"
#include "report/stamp.h"

namespace vestrel::report {

inline constexpr std::int32_t kNoPoint = -1;
// A signal below this (in dBm) is weak, unless --weak-dbm says otherwise.
inline constexpr int kWeakDbm = -75;

// One event with what the rules made of it. Clients, points and causes are numbers of the
// reading's name tables.
struct Event {
    LocalSeconds t = 0;
    std::size_t client = 0;
    std::int32_t point = 0;
    EventKind kind = EventKind::Connect;
    std::size_t cause = 0;  // a disconnect's note
    // A connect or "roamed to" that was a roam, from this point; kNoPoint for none. A Roamed
    // event's point and radio are where it arrived.
    std::int32_t from = kNoPoint;
    std::int32_t radio = 0;     // number of the reading's radio table (a host and an interface)
    std::string_view band;      // of the radio, as its name tells it: "2.4", "5", "6" or empty
    std::optional<int> signal;  // dBm, where the line carried it
    bool bandChange = false;    // a move between two radios of the point, no roam
    bool weak = false;          // a weak arrival, or a weak drop (a trouble disconnect)
    bool pingPong = false;      // a roam back within N after the roam out
    bool late = false;          // a disconnect from a point the client had left
    bool trouble = false;       // a trouble disconnect
    // The client's previous event, a trouble disconnect at this point, began a sticky episode.
    std::int32_t stickyAt = kNoPoint;
    // Presence: the stay this event ended (at `left`, since `leftSince`; kNoPoint for none), and
    // whether it began one at `point`. An event that ends one and begins another ends it first.
    std::int32_t left = kNoPoint;
    LocalSeconds leftSince = 0;
    bool arrived = false;

    bool Roam() const { return from != kNoPoint; }
    // A connect, or the arriving end of "roamed to".
    bool Arrival() const { return kind != EventKind::Disconnect; }
};

// What the rules are told of one observation. Clients, points, radios and causes are numbers of
// the reading's name tables.
struct Sighting {
    std::size_t client = 0;
    std::int32_t point = 0;  // for Roamed: the point it arrived at
    std::int32_t radio = 0;  // likewise
    EventKind kind = EventKind::Connect;
    std::size_t cause = 0;
    bool troubleCause = false;    // the disconnect's note is trouble (report/causes.h)
    bool connectionLost = false;  // its reason is "connection lost"
    std::optional<int> signal;
    LocalSeconds t = 0;
    // Roamed: the radio it left, and that radio's point.
    std::int32_t fromPoint = kNoPoint;
    std::int32_t fromRadio = kNoPoint;
};

// A client still present at a point when the history ends.
struct OpenStay {
    std::size_t client = 0;
    std::int32_t point = 0;
    LocalSeconds since = 0;
};

class Rules {
public:
    explicit Rules(std::int64_t roamSeconds, int weakDbm = kWeakDbm)
        : roam_seconds_(roamSeconds), weak_dbm_(weakDbm) {}

    // The event of what was seen. Events come in the history's order.
    Event Apply(const Sighting& s);
    // The event of `client` at `point` (its one radio) at `t`, without a signal; `troubleCause`
    // tells whether a disconnect's note is trouble.
    Event Apply(std::size_t client, std::int32_t point, EventKind kind, std::size_t cause,
                bool troubleCause, LocalSeconds t);

    // Clients present somewhere, by client number.
    std::vector<OpenStay> OpenStays() const;

private:
    struct Client {
        std::int32_t at = kNoPoint;  // the point it is present at
        std::int32_t atRadio = kNoPoint;
        LocalSeconds atSince = 0;
        std::int32_t endedAt = kNoPoint;  // where a disconnect (not a late one) last ended it
        std::int32_t endedRadio = kNoPoint;
        LocalSeconds endedTime = 0;
        std::int32_t roamFrom = kNoPoint;  // its last roam
        std::int32_t roamTo = kNoPoint;
        LocalSeconds roamTime = 0;
        std::int32_t troubleAt = kNoPoint;  // its last event was a trouble disconnect here
        LocalSeconds troubleTime = 0;
    };

    // A roam of the client from `from` to `to` at `t` into `e`: its ping-pong, and the last roam.
    void Roam(Client& c, Event& e, std::int32_t from, std::int32_t to, LocalSeconds t) const;

    std::int64_t roam_seconds_;
    int weak_dbm_;
    std::vector<Client> clients_;
};

}  // namespace vestrel::report
