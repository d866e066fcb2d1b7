/*
 * Simulates the clients of a wireless site day by day and writes their events as a log. One seeded
 * generator is drawn from first to make the clients and then to play each client's day in turn, so
 * adding, dropping or reordering a draw changes everything drawn after it. A day's events are
 * gathered client by client, put in time order, turned into raw messages and passed through the
 * program's parser and line composer. Events name points and clients by index, so the order of
 * both vectors matters.
 */
#include "tests/report/sample_log.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <vector>

#include "monitor/event_line.h"
#include "monitor/event_parser.h"

namespace vestrel::testing {
namespace {

using report::LocalSeconds;

// splitmix64: the same numbers on every platform and standard library.
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint64_t Next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // The top 53 bits over 2^53, which a double holds exactly: at least 0 and always below 1.
    double Unit() { return static_cast<double>(Next() >> 11) / 9007199254740992.0; }
    // Both ends are included, so Between(1, 8) has eight outcomes; high must not be below low.
    std::int64_t Between(std::int64_t low, std::int64_t high) {
        return low + static_cast<std::int64_t>(Next() % static_cast<std::uint64_t>(high - low + 1));
    }
    // Inverse of the exponential distribution, cut to whole seconds: a Unit() of 0.5 with mean 600
    // gives 415. Taking 1 - Unit() keeps zero out of the logarithm.
    std::int64_t Exponential(double mean) {
        return static_cast<std::int64_t>(-std::log(1.0 - Unit()) * mean);
    }
    template <typename T, std::size_t N>
    const T& Pick(const std::array<T, N>& items) {
        return items[Next() % N];
    }

private:
    std::uint64_t state_;
};

struct Point {
    std::string name;  // Windows-1251 bytes, as an access point with a Russian identity sends them
    // Indices into the site vector; Day::Neighbour favours the first one, so their order matters.
    std::vector<int> neighbours;
};

// The sample site, or a campus of `points` points: buildings of up to 14 points along a
// corridor each, their first points linked from building to building.
std::vector<Point> MakeSite(std::size_t points) {
    // Names count from 1 while indices count from 0: point 17 is AP-B02-04.
    if (points > 0) {
        constexpr std::size_t kPerBuilding = 14;
        std::vector<Point> site(points);
        for (std::size_t i = 0; i < points; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "AP-B%02u-%02u",
                          static_cast<unsigned>(i / kPerBuilding + 1),
                          static_cast<unsigned>(i % kPerBuilding + 1));
            site[i].name = name;
            // The division rounds down to the building's first point. With 20 points, point 17
            // gets first 14 and last 19, the second building being short.
            const std::size_t first = i / kPerBuilding * kPerBuilding;
            const std::size_t last = std::min(points, first + kPerBuilding) - 1;
            if (i > first) site[i].neighbours.push_back(static_cast<int>(i - 1));
            if (i < last) site[i].neighbours.push_back(static_cast<int>(i + 1));
            if (i == first && first + kPerBuilding < points) {
                site[i].neighbours.push_back(static_cast<int>(first + kPerBuilding));
            }
            if (i == first && first > 0) {
                site[i].neighbours.push_back(static_cast<int>(first - kPerBuilding));
            }
            // Happens only on a campus of one point, which becomes its own neighbour because
            // Day::Neighbour needs at least one entry.
            if (site[i].neighbours.empty()) site[i].neighbours.push_back(static_cast<int>(i));
        }
        return site;
    }
    // The constants below and the home ranges in MakeClients are positions in this list, so a
    // point inserted in the middle shifts them all. Links are listed from both sides.
    return {
        {"AP-Hall", {1, 2, 6}},
        {"AP-Reception", {0, 2}},
        {"AP-Office-1", {0, 1, 3, 5}},
        {"AP-Office-2", {2, 4, 5}},
        {"AP-Office-3", {3, 5}},
        {"AP-Meeting", {2, 3, 4}},
        {"AP-Canteen", {0, 7}},
        {"AP-Warehouse-1", {6, 8, 9}},
        {"AP-Warehouse-2", {7, 9, 10}},
        {"\xD1\xEA\xEB\xE0\xE4-3", {7, 8, 10}},  // "Склад-3" (store 3)
        {"AP-Yard", {8, 9}},
    };
}

// Indices into what MakeSite returns; on a campus the same numbers fall on points of the first
// building.
constexpr int kSickPoint = 4;
constexpr int kGuestPoint = 6;   // AP-Canteen
constexpr int kOutagePoint = 5;  // AP-Meeting
constexpr int kOutageClients = 12;

enum class Kind { Laptop, Phone, Scanner };

struct Client {
    std::string mac;
    Kind kind;
    // Index of the point where each of the client's working days begins.
    int home;
};

// The MikroTik texts after "disconnected", and how often each ends a stay.
struct Drop {
    const char* text;
    int weight;
};
constexpr std::array<Drop, 7> kDrops{{
    {", too weak signal, signal strength -87", 40},
    {", extensive data loss", 25},
    {", group key exchange timeout", 14},
    {", 4-way handshake key exchange failed", 8},
    {", received disassoc: request to disconnect", 5},
    {", disabling", 4},
    {", access-list changed", 4},
}};

// Weighted choice: r is drawn from 0 to 99, as the weights add up to 100, and each weight is taken
// off until r falls below zero. For r = 64, 40 leaves 24 and 25 leaves -1, so the second text is
// returned.
const char* PickDrop(Random& random) {
    int total = 0;
    for (const Drop& d : kDrops) total += d.weight;
    int r = static_cast<int>(random.Between(0, total - 1));
    for (const Drop& d : kDrops) {
        if ((r -= d.weight) < 0) return d.text;
    }
    // Not reached, since r starts below the total.
    return kDrops[0].text;
}

struct Event {
    LocalSeconds t;
    std::size_t client;
    int point;
    bool connect;
    // Points at a string literal, so events can be copied and sorted without owning the text.
    const char* detail;  // after "connected" or "disconnected"
};

class Day {
public:
    Day(Random& random, std::vector<Event>& events, const std::vector<Point>& site)
        : random_(random), events_(events), site_(site) {}

    // Appends one client's whole day in time order, from the first connection to the last
    // disconnection. `at` is the point that holds the client at the top of each pass.
    void Follow(std::size_t index, const Client& c, LocalSeconds dayStart) {
        if (random_.Unit() < 0.1) return;  // a day off
        const bool scanner = c.kind == Kind::Scanner;
        // Arrival is 7:20 to 9:30, for scanners 5:20 to 7:30, which is always before the end drawn
        // next.
        LocalSeconds t = dayStart + (scanner ? 6 * 3600 : 8 * 3600) + random_.Between(-2400, 5400);
        const LocalSeconds end =
            dayStart + (scanner ? 15 * 3600 : 17 * 3600 + 1800) + random_.Between(0, 7200);
        // Mean time in seconds between one step and the next.
        const double stay = c.kind == Kind::Laptop ? 5400 : c.kind == Kind::Phone ? 1500 : 600;
        const double roamShare = c.kind == Kind::Laptop ? 0.25 : c.kind == Kind::Phone ? 0.6 : 0.7;
        const double pingPong = scanner ? 0.12 : 0.05;
        int at = c.home;
        Add(t, index, at, true, "");
        for (;;) {
            // The floor of 20 seconds moves the clock on in every pass, so the loop is sure to
            // reach the end of the day.
            t += std::max<std::int64_t>(20, random_.Exponential(stay));
            if (t >= end) {
                // Gone home: after the last event, even when that ran past the end of the day.
                Add(std::max(end, last_ + 1), index, at, false,
                    random_.Unit() < 0.7 ? ", sending station leaving" : "");
                return;
            }
            // One draw picks the step. A laptop roams below 0.25, is dropped below 0.45 and
            // otherwise associates again. At the sick point nobody roams: laptops and phones are
            // dropped below 0.8, scanners below 0.9.
            const double r = random_.Unit();
            // AP-Office-3 is the sick point: it drops its clients for weak signal far more often.
            const bool sick = at == kSickPoint;
            if (!sick && r < roamShare) {
                const int next = Neighbour(at);
                if (random_.Unit() < 0.5) {
                    // The new point logs first; the old one times the client out seconds later.
                    Add(t, index, next, true, "");
                    t += random_.Between(1, 8);
                    Add(t, index, at, false,
                        random_.Unit() < 0.6 ? ", extensive data loss" : ", too weak signal");
                } else {
                    Add(t, index, at, false,
                        random_.Unit() < 0.5 ? "" : ", sending station leaving");
                    t += random_.Between(1, 6);
                    Add(t, index, next, true, "");
                }
                // After a ping-pong the client is back where it was, so `at` stays; only a roam
                // that holds moves it.
                if (random_.Unit() < pingPong) {
                    t += random_.Between(5, 40);
                    Add(t, index, next, false, random_.Unit() < 0.5 ? "" : ", extensive data loss");
                    t += random_.Between(1, 4);
                    Add(t, index, at, true, "");
                } else {
                    at = next;
                }
            } else if (r < roamShare + 0.2 || (sick && r < 0.8)) {
                Add(t, index, at, false,
                    sick && random_.Unit() < 0.8 ? ", too weak signal" : PickDrop(random_));
                // Off the air for 2 to 25 minutes; three in ten come back at a neighbouring point.
                t += random_.Between(120, 1500);
                if (random_.Unit() < 0.3) at = Neighbour(at);
                Add(t, index, at, true, "");
            } else {
                Add(t, index, at, true, "");  // associated again at the same point
            }
        }
    }

private:
    // The first neighbour is the usual way out, three times as likely as each other one.
    int Neighbour(int at) {
        const auto& n = site_[static_cast<std::size_t>(at)].neighbours;
        // With three neighbours pick is 0 to 4: 0, 1 and 2 give the first, 3 the second, 4 the
        // third.
        const std::size_t pick = random_.Next() % (n.size() + 2);
        return n[pick < 3 ? 0 : pick - 2];
    }
    void Add(LocalSeconds t, std::size_t client, int point, bool connect, const char* detail) {
        events_.push_back({t, client, point, connect, detail});
        last_ = t;
    }

    Random& random_;
    std::vector<Event>& events_;
    const std::vector<Point>& site_;
    // Time of the latest event added. Follow's first Add sets it for the new client before it is
    // read.
    LocalSeconds last_ = 0;
};

std::string Stamp(LocalSeconds t, SampleStamps style) {
    const report::CivilTime c = report::ToCivil(t);
    char text[64];
    switch (style) {
        case SampleStamps::Russian:
            std::snprintf(text, sizeof text, "%02d.%02d.%04d %d:%02d:%02d", c.day, c.month, c.year,
                          c.hour, c.minute, c.second);
            break;
        case SampleStamps::UnitedStates:
            // Hours 0 and 12 both print as 12, with AM and PM; 13 prints as 1 PM.
            std::snprintf(text, sizeof text, "%d/%d/%04d %d:%02d:%02d %s", c.month, c.day, c.year,
                          c.hour % 12 == 0 ? 12 : c.hour % 12, c.minute, c.second,
                          c.hour < 12 ? "AM" : "PM");
            break;
        case SampleStamps::Iso:
            std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", c.year, c.month,
                          c.day, c.hour, c.minute, c.second);
            break;
    }
    return text;
}

// Takes three draws per client whatever its kind, and is the first to draw, so for one seed and
// site a larger count keeps the earlier clients as they were.
std::vector<Client> MakeClients(Random& random, std::size_t count, std::size_t campus) {
    std::vector<Client> clients;
    for (std::size_t i = 0; i < count; ++i) {
        char mac[32];
        const std::uint64_t bits = random.Next();
        // The first byte has its multicast bit cleared and its locally administered bit set, so
        // 0xFF becomes FE.
        std::snprintf(
            mac, sizeof mac, "%02X:%02X:%02X:%02X:%02X:%02X",
            static_cast<unsigned>(0x02 | (bits & 0xFC)), static_cast<unsigned>(bits >> 8 & 0xFF),
            static_cast<unsigned>(bits >> 16 & 0xFF), static_cast<unsigned>(bits >> 24 & 0xFF),
            static_cast<unsigned>(bits >> 32 & 0xFF), static_cast<unsigned>(bits >> 40 & 0xFF));
        const double r = random.Unit();
        const Kind kind = r < 0.55 ? Kind::Laptop : r < 0.85 ? Kind::Phone : Kind::Scanner;
        const int home =
            campus > 0 ? static_cast<int>(random.Between(0, static_cast<std::int64_t>(campus) - 1))
            : kind == Kind::Laptop ? static_cast<int>(random.Between(1, 5))
            : kind == Kind::Phone  ? static_cast<int>(random.Between(0, 6))
                                   : static_cast<int>(random.Between(7, 10));
        clients.push_back({mac, kind, home});
    }
    return clients;
}

}  // namespace

std::size_t WriteSampleLog(const std::string& path, const SampleOptions& options) {
    struct Closer {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    // Binary mode keeps the "\r\n" added below as it is on Windows; the deleter closes the file
    // when an exception leaves the function.
    std::unique_ptr<std::FILE, Closer> file(std::fopen(path.c_str(), "wb"));
    if (!file) throw std::runtime_error("cannot create " + path);

    Random random(options.seed);
    const std::vector<Point> site = MakeSite(options.points);
    std::vector<Client> clients = MakeClients(random, options.clients, options.points);
    // The incidents' own clients: a guest, and those of the point switched off.
    const std::size_t guest = clients.size();
    // Appended after the ordinary clients, whom alone Follow plays. The incidents draw no random
    // numbers, so they leave the ordinary clients' events unchanged.
    if (options.incidents) {
        clients.push_back({"02:6E:57:00:0F:01", Kind::Phone, kGuestPoint});
        for (int k = 0; k < kOutageClients; ++k) {
            char mac[32];
            std::snprintf(mac, sizeof mac, "02:6E:57:00:0E:%02X", k);
            clients.push_back({mac, Kind::Laptop, kOutagePoint});
        }
    }
    std::size_t written = 0;
    std::vector<Event> events;
    WirelessEvent event;
    std::string out;
    // A number of lines overrides the number of days.
    for (int day = 0; options.lines > 0 ? written < options.lines : day < options.days; ++day) {
        events.clear();
        Day follower(random, events, site);
        // The LL makes the product 64-bit; a 32-bit int would overflow from day 24856.
        const LocalSeconds dayStart = options.start + day * 86400LL;
        for (std::size_t i = 0; i < guest; ++i) follower.Follow(i, clients[i], dayStart);
        if (options.incidents && day == 0) {
            // A guest with a wrong pass phrase tries again and again from 10:00 to 16:00.
            for (int k = 0; k < 40; ++k) {
                // One try every nine minutes, the last at 15:51.
                const LocalSeconds t = dayStart + 10 * 3600 + k * 540;
                events.push_back({t, guest, kGuestPoint, true, ""});
                events.push_back(
                    {t + 2, guest, kGuestPoint, false, ", 4-way handshake key exchange failed"});
            }
            // The point is switched off at 10:15: all its own clients go in one second.
            for (int k = 0; k < kOutageClients; ++k) {
                const std::size_t c = guest + 1 + static_cast<std::size_t>(k);
                // They connect 40 seconds apart, from 9:00:00 to 9:07:20. In the drop below, k / 8
                // puts eight at 10:15:00 and four at 10:15:01.
                events.push_back({dayStart + 9 * 3600 + 40 * k, c, kOutagePoint, true, ""});
                events.push_back(
                    {dayStart + 10 * 3600 + 900 + k / 8, c, kOutagePoint, false, ", disabling"});
            }
        }
        // Stable, so events of the same second keep the order they were added in, and the output
        // is the same with every library. Sorting day by day is enough: a day is over before 20:00
        // and the next starts after 5:00.
        std::stable_sort(events.begin(), events.end(),
                         [](const Event& a, const Event& b) { return a.t < b.t; });
        out.clear();
        for (const Event& e : events) {
            // May stop in the middle of a day, leaving clients connected at the end of the file.
            if (options.lines > 0 && written == options.lines) break;
            // The header's date is a fixed filler; the time written to the file comes from e.t
            // through Stamp.
            const std::string raw =
                std::string("<30>Dec 22 08:00:00 ") + site[static_cast<std::size_t>(e.point)].name +
                " " + clients[e.client].mac +
                "@wlan1: " + (e.connect ? "connected" : "disconnected") + e.detail;
            if (!ParseEventLine(raw, event))
                throw std::logic_error("sample message not recognised");
            out += ComposeEventLine(Stamp(e.t, options.stamps), event);
            out += "\r\n";
            ++written;
        }
        if (std::fwrite(out.data(), 1, out.size(), file.get()) != out.size()) {
            throw std::runtime_error("cannot write " + path);
        }
    }
    // Closed by hand because buffered data may fail to reach the disk only here; release() keeps
    // the deleter from closing it again.
    if (std::fclose(file.release()) != 0) throw std::runtime_error("cannot write " + path);
    return written;
}

}  // namespace vestrel::testing
