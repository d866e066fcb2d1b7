/*
 * Turns event log files into numbered events in two passes, with worker threads feeding one
 * consuming thread. The survey pass picks the format from the first lines and gathers distinct
 * stamps, names and counts; the event pass needs that format and a clock that can resolve the
 * stamps, and emits compact events. Names travel once, in the piece where they first appear, and
 * later pieces refer to them by number, so a file's pieces must be taken in the order emitted. The
 * ordered hand-over at the end keeps that order across threads while bounding what waits in
 * memory.
 */
#include "report/file_reading.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "report/cores.h"

namespace vestrel::report {
namespace {

// The reason RouterOS 7 gives every disconnect: the signal tells a drop at the edge from a
// client switched off.
constexpr std::string_view kConnectionLost = "connection lost";

// Events per chunk of the second reading; distinct stamps per piece of the first.
constexpr std::size_t kChunkEvents = 1 << 14;
// 131,072, so a day with an event in every second (86,400 stamps) still fits in one piece.
constexpr std::size_t kPieceStamps = 1 << 17;

// A line a format may read: whole, and not junk by its length.
bool Readable(const SourceLine& line) { return line.terminated && !line.overlong; }

// Numbers a file's names by their spelling: the bytes as written, with their encoding. A flat
// table with linear probing over the spellings' hashes: every line looks up two or three names,
// which made the general map the readers' largest cost after inflating.
class Spellings {
public:
    // Numbers run 0, 1, 2... in order of first sight, and a new name is appended to `fresh` at the
    // same moment. A receiver that appends every `fresh` list in turn therefore finds each name at
    // its number. The same bytes in another encoding count as another name.
    std::uint32_t Number(std::string_view bytes, TextEncoding encoding, NewNames& fresh) {
        const bool utf8 = encoding == TextEncoding::Utf8;
        // Lines of one client or point often follow each other.
        if (last_ < entries_.size() && entries_[last_].utf8 == utf8 &&
            entries_[last_].bytes == bytes) {
            return last_;
        }
        const std::uint64_t hash = Hash(bytes) ^ (utf8 ? 1 : 0);
        // Keeps the table at most half full, so the probe below is sure to meet an empty slot and
        // end. With 64 slots, 32 names fit; the next call grows to 128. It also gives the empty
        // table its first slots, without which the mask would wrap round.
        if (2 * (entries_.size() + 1) > slots_.size()) Grow();
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = Slot(hash, mask);; i = (i + 1) & mask) {
            Entry& slot = slots_[i];
            if (slot.number == kEmpty) {
                // The number is the index the spelling gets on the next line, so it must be taken
                // before the push.
                slot = {hash, static_cast<std::uint32_t>(entries_.size())};
                entries_.push_back({std::string(bytes), utf8});
                fresh.emplace_back(std::string(bytes), encoding);
                return last_ = slot.number;
            }
            // The stored hash is compared first, so the bytes are looked at only when a match is
            // likely; equal hashes alone do not prove equal names.
            if (slot.hash == hash) {
                const Spelling& known = entries_[slot.number];
                if (known.utf8 == utf8 && known.bytes == bytes) return last_ = slot.number;
            }
        }
    }

private:
    // Marks a free slot and, in `last_`, that no number has been given yet: it is above any index
    // in use, so the shortcut in Number fails on an empty table.
    static constexpr std::uint32_t kEmpty = 0xFFFFFFFF;
    struct Entry {
        std::uint64_t hash = 0;
        std::uint32_t number = kEmpty;
    };
    struct Spelling {
        std::string bytes;
        bool utf8 = false;
    };

    // Eight bytes at a time, mixed by multiplying: names are a few dozen bytes.
    static std::uint64_t Hash(std::string_view s) {
        // The length goes into the seed because the last bytes are padded with zeros: "a" and "a"
        // followed by a zero byte give the same tail word and differ only here.
        std::uint64_t h = 0x9E3779B97F4A7C15ULL ^ s.size();
        std::size_t i = 0;
        for (; i + 8 <= s.size(); i += 8) {
            std::uint64_t word = 0;
            std::memcpy(&word, s.data() + i, 8);
            h = (h ^ word) * 0xFF51AFD7ED558CCDULL;
            // Multiplying carries a bit's influence only upwards, while the slot is taken from low
            // bits, so the high half is folded back down.
            h ^= h >> 32;
        }
        std::uint64_t tail = 0;
        // An empty name may have no bytes at all behind it (a null pointer), not even for 0.
        if (i < s.size()) std::memcpy(&tail, s.data() + i, s.size() - i);
        h = (h ^ tail) * 0xC4CEB9FE1A85EC53ULL;
        return h ^ (h >> 29);
    }
    static std::size_t Slot(std::uint64_t hash, std::size_t mask) {
        // Drops bit 0, which Number flips for the encoding: the two readings of the same bytes
        // start at the same slot and are told apart by the full hash.
        return static_cast<std::size_t>(hash >> 1) & mask;
    }
    void Grow() {
        // The size goes 64, 128, 256...: it must stay a power of two for the masks. Entries move
        // by their stored hashes, so no name is hashed again, and keep their numbers.
        std::vector<Entry> old(std::max<std::size_t>(64, 2 * slots_.size()));
        old.swap(slots_);
        const std::size_t mask = slots_.size() - 1;
        for (const Entry& e : old) {
            if (e.number == kEmpty) continue;
            std::size_t i = Slot(e.hash, mask);
            while (slots_[i].number != kEmpty) i = (i + 1) & mask;
            slots_[i] = e;
        }
    }

    std::vector<Entry> slots_;
    std::vector<Spelling> entries_;  // by number
    std::size_t last_ = kEmpty;      // the number last given
};

// Numbers a file's radios by their host's and interface's spelling.
class RadioSpellings {
public:
    std::uint32_t Number(std::string_view host, std::string_view interface, TextEncoding encoding,
                         NewRadios& fresh) {
        // The host's length in front keeps ("ab", "c") apart from ("a", "bc").
        const auto length = static_cast<std::uint32_t>(host.size());
        key_.assign(reinterpret_cast<const char*>(&length), sizeof length);
        key_.append(host);
        key_.append(interface);
        // `added_` comes back non-empty exactly when the key is new. It is cleared then, or the
        // next known radio would be reported as new too.
        const std::uint32_t n = names_.Number(key_, encoding, added_);
        if (!added_.empty()) {
            added_.clear();
            fresh.push_back({std::string(host), std::string(interface), encoding});
        }
        return n;
    }

private:
    Spellings names_;
    NewNames added_;
    std::string key_;
};

// The stamps of a file seen so far. Most stamps pack into two words, kept in a flat table with
// linear probing (a day holds up to 86,400 seconds); the rest go to a set of their own.
class DistinctStamps {
public:
    // True when `s` was not seen before.
    bool Insert(const StampFields& s) {
        std::uint64_t a = 0;
        std::uint64_t b = 0;
        // Whether a stamp packs depends only on fields that Equal compares, so equal stamps take
        // the same route and none is counted in both stores.
        if (!Pack(s, a, b)) return others_.insert(s).second;
        if (2 * (used_ + 1) > slots_.size()) Grow();
        for (std::size_t i = Slot(a, b);; i = (i + 1) & (slots_.size() - 1)) {
            auto& slot = slots_[i];
            // The second word alone tells a free slot; the first can be 0 for a real stamp whose
            // date fields are all 0.
            if (slot.second == 0) {
                slot = {a, b};
                ++used_;
                return true;
            }
            if (slot.first == a && slot.second == b) return false;
        }
    }

    // Forgets every stamp, keeping the room.
    void Clear() {
        std::fill(slots_.begin(), slots_.end(), std::pair<std::uint64_t, std::uint64_t>{});
        used_ = 0;
        others_.clear();
    }

private:
    // Leaves out the digit counts and separators: stamps differing only there share a bucket, and
    // Equal separates them.
    struct Hash {
        std::size_t operator()(const StampFields& s) const {
            std::size_t h = 0;
            for (const int v : {s.date[0], s.date[1], s.date[2], s.hour, s.minute, s.second}) {
                h = h * 1000003u ^ static_cast<std::size_t>(v);
            }
            return h;
        }
    };
    struct Equal {
        bool operator()(const StampFields& x, const StampFields& y) const {
            return x.date == y.date && x.dateDigits == y.dateDigits && x.separator == y.separator &&
                   x.hour == y.hour && x.minute == y.minute && x.second == y.second;
        }
    };

    // `b` is never 0 for a packed stamp: 0 marks an empty slot.
    static bool Pack(const StampFields& s, std::uint64_t& a, std::uint64_t& b) {
        // Twenty bits hold a date number up to 1,048,575, four a digit count up to 15, eight a
        // time field up to 255. A negative or larger value would spill into its neighbours, so
        // such a stamp is refused whole.
        const auto fits = [](int v, int bits) { return v >= 0 && v < (1 << bits); };
        for (int i = 0; i < 3; ++i) {
            if (!fits(s.date[i], 20) || !fits(s.dateDigits[i], 4)) return false;
        }
        if (!fits(s.hour, 8) || !fits(s.minute, 8) || !fits(s.second, 8)) return false;
        a = static_cast<std::uint64_t>(s.date[0]) | static_cast<std::uint64_t>(s.date[1]) << 20 |
            static_cast<std::uint64_t>(s.date[2]) << 40;
        // From bit 0 up: two separator bytes, hour, minute, second, then three digit counts of
        // four bits ending at bit 51. Bit 63 is set in every packed stamp, which keeps the word
        // from being 0.
        b = static_cast<std::uint64_t>(static_cast<unsigned char>(s.separator[0])) |
            static_cast<std::uint64_t>(static_cast<unsigned char>(s.separator[1])) << 8 |
            static_cast<std::uint64_t>(s.hour) << 16 | static_cast<std::uint64_t>(s.minute) << 24 |
            static_cast<std::uint64_t>(s.second) << 32 |
            static_cast<std::uint64_t>(s.dateDigits[0]) << 40 |
            static_cast<std::uint64_t>(s.dateDigits[1]) << 44 |
            static_cast<std::uint64_t>(s.dateDigits[2]) << 48 | std::uint64_t{1} << 63;
        return true;
    }
    std::size_t Slot(std::uint64_t a, std::uint64_t b) const {
        const std::uint64_t h = (a * 0x9E3779B97F4A7C15ULL ^ b) * 0xC2B2AE3D27D4EB4FULL;
        // Takes the slot from bit 20 up, where the multiplications have mixed more of the input.
        // Needs a non-empty table, so Insert grows before it calls this.
        return static_cast<std::size_t>(h >> 20) & (slots_.size() - 1);
    }
    void Grow() {
        std::vector<std::pair<std::uint64_t, std::uint64_t>> old(
            std::max<std::size_t>(1024, 2 * slots_.size()));
        old.swap(slots_);
        used_ = 0;
        for (const auto& [a, b] : old) {
            if (b == 0) continue;
            std::size_t i = Slot(a, b);
            while (slots_[i].second != 0) i = (i + 1) & (slots_.size() - 1);
            slots_[i] = {a, b};
            ++used_;
        }
    }

    std::vector<std::pair<std::uint64_t, std::uint64_t>> slots_;
    // Counts the packed stamps only; those in `others_` take no slot.
    std::size_t used_ = 0;
    std::unordered_set<StampFields, Hash, Equal> others_;
};

}  // namespace

// Holds back the first lines until the format is known, then replays them and reads on. Emits at
// least one survey, even for an empty file; only the one marked `last` carries the totals.
void SurveyFile(const std::string& path, const std::function<void(FileSurvey&&)>& emit) {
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
    // The size is tested first, so no line is read and then dropped when the sample is full.
    // `more` turns false only at the end of the input, which keeps the later loop from reading
    // past it.
    while (held.size() < kSniffLines && (more = lines.Next(line))) {
        // Unreadable lines are held as well, since they count among the lines, but they have no
        // say in the format.
        held.push_back({std::string(line.text), Readable(line)});
        if (held.back().readable) sample.push_back(held.back().text);
    }
    const std::size_t formatIndex = SniffFormat(sample);
    survey.format = formatIndex;
    const Format& format = Formats()[formatIndex];
    Spellings clients;
    RadioSpellings radios;
    DistinctStamps seen;
    std::uint64_t lineCount = 0;
    std::uint64_t observations = 0;
    std::optional<StampFields> firstStamp;
    std::vector<std::int64_t> clientEvents;
    std::vector<std::int64_t> radioArrivals;
    Observation o;
    const auto observe = [&](std::string_view text) {
        if (!format.read(text, o)) return;
        ++observations;
        if (seen.Insert(o.stamp)) {
            survey.stamps.push_back(o.stamp);
            // Hands over a full piece and forgets its stamps to bound memory. A stamp may thus
            // come again in a later piece, but names do not, as the spelling tables live on. The
            // format is set again because the fresh survey has lost it.
            if (survey.stamps.size() >= kPieceStamps) {
                emit(std::move(survey));
                survey = FileSurvey{};
                survey.format = formatIndex;
                seen.Clear();
            }
        }
        // The first in file order, which need not be the earliest.
        if (!firstStamp) firstStamp = o.stamp;
        const std::uint32_t client = clients.Number(o.mac, o.encoding, survey.clients);
        // A roam line names the radio left in `interface` and the one reached in `target`; only
        // the latter is numbered here.
        const std::string_view arriving = o.kind == EventKind::Roamed ? o.target : o.interface;
        const std::uint32_t radio = radios.Number(o.host, arriving, o.encoding, survey.radios);
        if (client >= clientEvents.size()) clientEvents.resize(client + 1);
        // Done for a disconnect too, so a radio nobody arrived at still has its entry, with 0.
        if (radio >= radioArrivals.size()) radioArrivals.resize(radio + 1);
        ++clientEvents[client];
        if (o.kind != EventKind::Disconnect) ++radioArrivals[radio];
    };
    for (const Held& h : held) {
        ++lineCount;
        if (h.readable) observe(h.text);
    }
    while (more && lines.Next(line)) {
        ++lineCount;
        if (Readable(line)) observe(line.text);
    }
    survey.last = true;
    survey.bytes = lines.BytesRead();
    survey.lines = lineCount;
    survey.observations = observations;
    survey.cutShort = lines.CutShort();
    survey.firstStamp = firstStamp;
    // Indexed by the numbers given over the whole file, not just by the names in this last piece.
    survey.clientEvents = std::move(clientEvents);
    survey.radioArrivals = std::move(radioArrivals);
    emit(std::move(survey));
}

// Keeps lines = events + skipped in every chunk. Numbering starts afresh and need not match the
// survey's: a line without a time is dropped before its names are numbered, and a roam's origin
// gets a number here.
void ReadFileEvents(const std::string& path, std::uint64_t bytes, const Format& format,
                    const Clock& clock, std::size_t file,
                    const std::function<void(EventChunk&&)>& emit) {
    LineSource lines(path, bytes);
    Spellings clients;
    RadioSpellings radios;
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
        // Glued lines count as read and as skipped: with one glued on, lines rise by 2, skipped by
        // 1, and the event makes up the difference.
        chunk.lines += o.gluedLines;
        chunk.skipped += o.gluedLines;
        const auto time = clock.TimeIn(file, o.stamp);
        if (!time) {
            ++chunk.skipped;
            continue;
        }
        ReadEvent e;
        e.time = *time;
        e.client = clients.Number(o.mac, o.encoding, chunk.clients);
        const bool roamed = o.kind == EventKind::Roamed;
        e.radio = radios.Number(o.host, roamed ? o.target : o.interface, o.encoding, chunk.radios);
        if (roamed) e.from = radios.Number(o.host, o.interface, o.encoding, chunk.radios);
        e.cause = causes.Number(o.cause, o.encoding, chunk.causes);
        e.signal = o.signal;
        e.kind = o.kind;
        e.connectionLost = o.reason == kConnectionLost;
        // The first event sets both bounds, as the defaults must not enter the minimum. Later ones
        // are compared both ways, since lines may be out of time order.
        if (chunk.events.empty()) {
            chunk.events.reserve(kChunkEvents);
            chunk.earliest = chunk.latest = e.time;
        } else {
            chunk.earliest = std::min(chunk.earliest, e.time);
            chunk.latest = std::max(chunk.latest, e.time);
        }
        chunk.events.push_back(e);
        if (chunk.events.size() >= kChunkEvents) {
            chunk.offset = lines.FileOffset();
            emit(std::move(chunk));
            chunk = EventChunk{};
        }
    }
    // The last chunk goes out even without events: it carries the counts of the lines after the
    // last full one. Its time bounds then mean nothing.
    chunk.offset = lines.FileOffset();
    emit(std::move(chunk));
}

std::size_t ReadingWorkers(std::size_t files) {
    return std::max<std::size_t>(1, std::min(UsableCores(), files));
}

namespace {

// The items of one k on their way from its worker to the calling thread.
template <class Item>
struct Slot {
    // Guarded by InOrder's mutex, like the other members; holds at most `depth` items.
    std::deque<Item> items;
    bool done = false;
    std::exception_ptr failure;
};

}  // namespace

// Runs `produce` for several k at once on workers, but calls `consume` on the calling thread only,
// k by k and in the order each k's items were made. `depth` must be at least 1, or a producer
// could never hand over an item.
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
                // A k may start only within `workers` of the first one not yet consumed. With 3
                // workers, k = 3 waits until k = 0 is used up, so at most 3 × `depth` items are
                // queued.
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
                    // Unwinds out of `produce`, which has no other way to be told to stop;
                    // `produce` must let this exception through.
                    if (stop) throw Stopped{};
                    slot.items.push_back(std::move(item));
                    changed.notify_all();
                });
            } catch (const Stopped&) {
                // Leaves `done` unset: `stop` is set only once the calling thread has left its
                // loop, so nobody waits for this slot.
                return;
            } catch (...) {
                // This lock ends with the handler, before the one below is taken; the mutex cannot
                // be locked twice by one thread.
                std::lock_guard lock(mutex);
                slot.failure = std::current_exception();
            }
            std::lock_guard lock(mutex);
            slot.done = true;
            changed.notify_all();
        }
    };

    // Declared after the mutex, slots and flags, so the threads are joined before what they use is
    // destroyed.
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
                    // Reached only when the queue is empty, so items made before the failure are
                    // consumed first. If several k fail, the lowest one's error comes out.
                    if (slot.failure) std::rethrow_exception(slot.failure);
                    ++consumed;
                    changed.notify_all();
                    break;
                }
                item = std::move(slot.items.front());
                slot.items.pop_front();
                changed.notify_all();
            }
            // Called without the lock, so workers go on filling their queues meanwhile.
            consume(k, item);
        }
    }
}

// The template's body is visible only here, so each item type used elsewhere needs its own
// instantiation.
template void InOrder<FileSurvey>(
    std::size_t, std::size_t, std::size_t,
    const std::function<void(std::size_t, const std::function<void(FileSurvey&&)>&)>&,
    const std::function<void(std::size_t, FileSurvey&)>&);
template void InOrder<EventChunk>(
    std::size_t, std::size_t, std::size_t,
    const std::function<void(std::size_t, const std::function<void(EventChunk&&)>&)>&,
    const std::function<void(std::size_t, EventChunk&)>&);

}  // namespace vestrel::report
