#include "report/file_reading.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>

namespace vestrel::report {
namespace {

// Events per chunk of the second reading, and chunks a file's worker may be ahead.
constexpr std::size_t kChunkEvents = 1 << 14;

// A line a format may read: whole, and not junk by its length.
bool Readable(const SourceLine& line) { return line.terminated && !line.overlong; }

// Numbers a file's names by their spelling: the bytes as written, with their encoding.
class Spellings {
public:
    std::uint32_t Number(std::string_view bytes, TextEncoding encoding, NewNames& fresh) {
        key_.assign(1, encoding == TextEncoding::Utf8 ? 'u' : 'w');
        key_.append(bytes);
        const auto [at, added] = numbers_.try_emplace(key_, static_cast<std::uint32_t>(size_));
        if (added) {
            ++size_;
            fresh.emplace_back(std::string(bytes), encoding);
        }
        return at->second;
    }

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const {
            return std::hash<std::string_view>{}(s);
        }
    };
    std::unordered_map<std::string, std::uint32_t, Hash, std::equal_to<>> numbers_;
    std::size_t size_ = 0;
    std::string key_;
};

struct StampHash {
    std::size_t operator()(const StampFields& s) const {
        std::uint64_t h = 1469598103934665603ULL;
        const auto mix = [&](std::uint64_t v) { h = (h ^ v) * 1099511628211ULL; };
        for (int i = 0; i < 3; ++i)
            mix(static_cast<std::uint64_t>(s.date[i]) << 8 | s.dateDigits[i]);
        mix(static_cast<unsigned char>(s.separator[0]) << 8 |
            static_cast<unsigned char>(s.separator[1]));
        mix(static_cast<std::uint64_t>(s.hour) << 16 | static_cast<std::uint64_t>(s.minute) << 8 |
            static_cast<std::uint64_t>(s.second));
        return static_cast<std::size_t>(h);
    }
};
struct StampEqual {
    bool operator()(const StampFields& a, const StampFields& b) const {
        return a.date == b.date && a.dateDigits == b.dateDigits && a.separator == b.separator &&
               a.hour == b.hour && a.minute == b.minute && a.second == b.second;
    }
};

}  // namespace

FileSurvey SurveyFile(const std::string& path) {
    FileSurvey survey;
    LineSource lines(path);
    SourceLine line;
    // The first lines wait for the sniff.
    struct Held {
        std::string text;
        bool readable;
    };
    std::vector<Held> held;
    std::vector<std::string> sample;
    bool more = true;
    while (held.size() < kSniffLines && (more = lines.Next(line))) {
        held.push_back({std::string(line.text), Readable(line)});
        if (held.back().readable) sample.push_back(held.back().text);
    }
    survey.format = SniffFormat(sample);
    const Format& format = Formats()[survey.format];
    Spellings clients;
    Spellings points;
    std::unordered_set<StampFields, StampHash, StampEqual> seen;
    Observation o;
    const auto observe = [&](std::string_view text) {
        if (!format.read(text, o)) return;
        ++survey.observations;
        if (seen.insert(o.stamp).second) survey.stamps.push_back(o.stamp);
        if (!survey.firstStamp) survey.firstStamp = o.stamp;
        const std::uint32_t client = clients.Number(o.mac, o.encoding, survey.clients);
        const std::uint32_t point = points.Number(o.host, o.encoding, survey.points);
        if (client >= survey.clientEvents.size()) survey.clientEvents.resize(client + 1);
        if (point >= survey.pointConnects.size()) survey.pointConnects.resize(point + 1);
        ++survey.clientEvents[client];
        if (o.kind == EventKind::Connect) ++survey.pointConnects[point];
    };
    for (const Held& h : held) {
        ++survey.lines;
        if (h.readable) observe(h.text);
    }
    while (more && lines.Next(line)) {
        ++survey.lines;
        if (Readable(line)) observe(line.text);
    }
    survey.bytes = lines.BytesRead();
    survey.cutShort = lines.CutShort();
    return survey;
}

void ReadFileEvents(const std::string& path, std::uint64_t bytes, const Format& format,
                    const Clock& clock, std::size_t file,
                    const std::function<void(EventChunk&&)>& emit) {
    LineSource lines(path, bytes);
    Spellings clients;
    Spellings points;
    Spellings causes;
    EventChunk chunk;
    SourceLine line;
    Observation o;
    while (lines.Next(line)) {
        ++chunk.lines;
        if (!Readable(line) || !format.read(line.text, o)) {
            ++chunk.skipped;
            continue;
        }
        chunk.lines += o.gluedLines;
        chunk.skipped += o.gluedLines;
        const auto time = clock.TimeIn(file, o.stamp);
        if (!time) {
            ++chunk.skipped;
            continue;
        }
        chunk.events.push_back({*time, clients.Number(o.mac, o.encoding, chunk.clients),
                                points.Number(o.host, o.encoding, chunk.points),
                                causes.Number(o.cause, o.encoding, chunk.causes), o.kind});
        if (chunk.events.size() >= kChunkEvents) {
            chunk.offset = lines.FileOffset();
            emit(std::move(chunk));
            chunk = EventChunk{};
        }
    }
    chunk.offset = lines.FileOffset();
    emit(std::move(chunk));
}

std::size_t ReadingWorkers(std::size_t files) {
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    return std::max<std::size_t>(1, std::min(cores, files));
}

namespace {

// The items of one k on their way from its worker to the calling thread.
template <class Item>
struct Slot {
    std::deque<Item> items;
    bool done = false;
    std::exception_ptr failure;
};

}  // namespace

template <class Item>
void InOrder(std::size_t count, std::size_t workers, std::size_t depth,
             const std::function<void(std::size_t, const std::function<void(Item&&)>&)>& produce,
             const std::function<void(std::size_t, Item&)>& consume) {
    workers = std::max<std::size_t>(workers, 1);
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Slot<Item>> slots(count);
    std::size_t next = 0;      // the next k to start
    std::size_t consumed = 0;  // k's wholly consumed
    bool stop = false;
    struct Stopped {};

    const auto work = [&] {
        for (;;) {
            std::size_t k = 0;
            {
                std::unique_lock lock(mutex);
                changed.wait(lock,
                             [&] { return stop || next >= count || next < consumed + workers; });
                if (stop || next >= count) return;
                k = next++;
            }
            Slot<Item>& slot = slots[k];
            try {
                produce(k, [&](Item&& item) {
                    std::unique_lock lock(mutex);
                    changed.wait(lock, [&] { return stop || slot.items.size() < depth; });
                    if (stop) throw Stopped{};
                    slot.items.push_back(std::move(item));
                    changed.notify_all();
                });
            } catch (const Stopped&) {
                return;
            } catch (...) {
                std::lock_guard lock(mutex);
                slot.failure = std::current_exception();
            }
            std::lock_guard lock(mutex);
            slot.done = true;
            changed.notify_all();
        }
    };

    std::vector<std::jthread> threads;
    // Stops and joins the workers however the calling thread leaves (the jthreads join after).
    struct Ender {
        std::mutex& mutex;
        std::condition_variable& changed;
        bool& stop;
        ~Ender() {
            std::lock_guard lock(mutex);
            stop = true;
            changed.notify_all();
        }
    };
    for (std::size_t i = 0; i < workers; ++i) threads.emplace_back(work);
    const Ender ender{mutex, changed, stop};
    for (std::size_t k = 0; k < count; ++k) {
        Slot<Item>& slot = slots[k];
        for (;;) {
            Item item;
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return !slot.items.empty() || slot.done; });
                if (slot.items.empty()) {
                    if (slot.failure) std::rethrow_exception(slot.failure);
                    ++consumed;
                    changed.notify_all();
                    break;
                }
                item = std::move(slot.items.front());
                slot.items.pop_front();
                changed.notify_all();
            }
            consume(k, item);
        }
    }
}

template void InOrder<FileSurvey>(
    std::size_t, std::size_t, std::size_t,
    const std::function<void(std::size_t, const std::function<void(FileSurvey&&)>&)>&,
    const std::function<void(std::size_t, FileSurvey&)>&);
template void InOrder<EventChunk>(
    std::size_t, std::size_t, std::size_t,
    const std::function<void(std::size_t, const std::function<void(EventChunk&&)>&)>&,
    const std::function<void(std::size_t, EventChunk&)>&);

}  // namespace vestrel::report
