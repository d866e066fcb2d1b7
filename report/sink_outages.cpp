// Outages: many clients dropped by one point at once (switched off, restarted, reconfigured).
// Each point keeps its disconnects of the last kOutageSeconds; when they come from kOutageClients
// clients, an outage begins at the first of them and takes every disconnect there up to
// kOutageSeconds after it. Late disconnects do not count: the client had already moved on, and a
// crowd roaming away at once is no outage.
#include <algorithm>
#include <deque>

#include "report/sinks.h"

namespace vestrel::report {
namespace {

class Outages final : public Sink {
public:
    void Take(const Event& e) override {
        if (e.kind != EventKind::Disconnect || e.late) return;
        const auto point = static_cast<std::size_t>(e.point);
        if (point >= points_.size()) points_.resize(point + 1);
        Point& p = points_[point];
        if (p.open && e.t >= p.current.until && e.t - p.current.at <= kOutageSeconds) {
            Join(p, e);
            return;
        }
        Close(p, point);
        // The clock went back: what came before is no longer within the window.
        if (!p.recent.empty() && e.t < p.recent.back().t) p.recent.clear();
        while (!p.recent.empty() && e.t - p.recent.front().t > kOutageSeconds) {
            p.recent.pop_front();
        }
        p.recent.push_back({e.t, e.client, e.cause});
        std::vector<std::size_t>& clients = scratch_;
        clients.clear();
        for (const Recent& r : p.recent) clients.push_back(r.client);
        std::sort(clients.begin(), clients.end());
        clients.erase(std::unique(clients.begin(), clients.end()), clients.end());
        if (static_cast<std::int64_t>(clients.size()) < kOutageClients) return;
        p.open = true;
        p.current = {};
        p.current.at = p.recent.front().t;
        p.current.until = e.t;
        for (const Recent& r : p.recent) Count(p, r.client, r.cause);
        p.recent.clear();
    }

    void End(LocalSeconds, const std::vector<OpenStay>&) override {
        for (std::size_t point = 0; point < points_.size(); ++point) Close(points_[point], point);
    }

    // Figures::outages is this sink's alone. The outages are ordered by their keys before they
    // are written, so that the order takes no moving of their texts (a year holds hundreds of
    // thousands); equal keys keep the order they were found in.
    void Fill(Figures& f, const PointIndex& index, const Names& names) override {
        struct Key {
            std::int64_t clients;
            LocalSeconds at;
            std::size_t point;
            std::size_t found;
        };
        std::vector<Key> keys;
        keys.reserve(found_.size());
        for (std::size_t i = 0; i < found_.size(); ++i) {
            const Found& o = found_[i];
            keys.push_back({static_cast<std::int64_t>(o.clients.size()), o.at,
                            static_cast<std::size_t>(index[o.point]), i});
        }
        std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
            if (a.clients != b.clients) return a.clients > b.clients;
            if (a.at != b.at) return a.at < b.at;
            return a.point < b.point;
        });
        f.outages.reserve(f.outages.size() + keys.size());
        for (const Key& k : keys) {
            const Found& o = found_[k.found];
            const std::string* cause = nullptr;
            std::int64_t most = 0;
            for (const auto& [id, n] : o.causes) {
                const std::string& text = names.causes.Name(id);
                if (n > most || (n == most && (cause == nullptr || text < *cause))) {
                    most = n;
                    cause = &text;
                }
            }
            f.outages.push_back(
                {k.point, o.at, o.until, k.clients, o.disconnects, cause ? *cause : std::string()});
        }
    }

private:
    struct Recent {
        LocalSeconds t;
        std::size_t client;
        std::size_t cause;
    };
    struct Found {
        std::size_t point = 0;
        LocalSeconds at = 0;
        LocalSeconds until = 0;
        std::vector<std::size_t> clients;  // sorted
        std::int64_t disconnects = 0;
        std::vector<std::pair<std::size_t, std::int64_t>> causes;
    };
    struct Point {
        std::deque<Recent> recent;  // disconnects of the last kOutageSeconds
        bool open = false;
        Found current;
    };

    static void Count(Point& p, std::size_t client, std::size_t cause) {
        auto& clients = p.current.clients;
        const auto at = std::lower_bound(clients.begin(), clients.end(), client);
        if (at == clients.end() || *at != client) clients.insert(at, client);
        ++p.current.disconnects;
        for (auto& [id, n] : p.current.causes) {
            if (id == cause) {
                ++n;
                return;
            }
        }
        p.current.causes.emplace_back(cause, 1);
    }

    static void Join(Point& p, const Event& e) {
        p.current.until = e.t;
        Count(p, e.client, e.cause);
    }

    void Close(Point& p, std::size_t point) {
        if (!p.open) return;
        p.open = false;
        p.current.point = point;
        found_.push_back(std::move(p.current));
        p.current = {};
    }

    std::vector<Point> points_;
    std::vector<Found> found_;
    std::vector<std::size_t> scratch_;  // the recent disconnects' clients, kept for its room
};

}  // namespace

std::unique_ptr<Sink> MakeOutages() { return std::make_unique<Outages>(); }

}  // namespace vestrel::report
