// The tracker fed a sequence of texts (the input's lines): after each text the five lists keep
// their invariants, find gives the first equal entry as a scan would, only the recognised texts
// change anything, and at the end the file holds exactly the event log, one CR LF line each.
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "monitor/roaming_tracker.h"
#include "monitor/text_compare.h"

namespace {

namespace fs = std::filesystem;
using vestrel::TextList;

constexpr std::size_t kMaxTexts = 64;  // keeps the quadratic checks cheap

// The checks' own loops are no code under test: their comparisons would only feed the fuzzer
// noise, and slow it down.
#define VESTREL_ORACLE __attribute__((no_sanitize("coverage")))

// One open, write and close per recognised event is the real cost of an input; a file in memory
// (/dev/shm where there is one) keeps that cost small.
const std::string& EventFilePath() {
    static const std::string path = [] {
        fs::path dir = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        if (const char* own = std::getenv("VESTREL_FUZZ_DIR")) dir = own;
        return (dir / ("vestrel-tracker-fuzz-" + std::to_string(getpid()) + ".txt")).string();
    }();
    return path;
}

VESTREL_ORACLE std::optional<std::size_t> ScanFind(const TextList& list, std::string_view text) {
    for (std::size_t i = 0; i < list.Count(); ++i) {
        if (vestrel::SameTextIgnoringCase(list[i], text)) return i;
    }
    return std::nullopt;
}

VESTREL_ORACLE void CheckUnique(const TextList& list) {
    for (std::size_t i = 0; i < list.Count(); ++i) {
        for (std::size_t j = i + 1; j < list.Count(); ++j) {
            FUZZ_CHECK(!vestrel::SameTextIgnoringCase(list[i], list[j]));
        }
    }
}

// Entries are only appended at the end, so after one text only the last entry can repeat an
// earlier one; the whole list is checked once more at the end of the input.
VESTREL_ORACLE void CheckNewestUnique(const TextList& list, std::size_t countBefore) {
    if (list.Count() <= countBefore) return;
    const std::string_view newest = list[list.Count() - 1];
    for (std::size_t i = 0; i + 1 < list.Count(); ++i) {
        FUZZ_CHECK(!vestrel::SameTextIgnoringCase(list[i], newest));
    }
}

VESTREL_ORACLE void CheckEveryEntryIn(const TextList& entries, const TextList& in) {
    for (const std::string& e : entries.Entries()) FUZZ_CHECK(ScanFind(in, e).has_value());
}

VESTREL_ORACLE bool StartsWith(const TextList& list, const std::vector<std::string>& before) {
    if (list.Count() < before.size()) return false;
    for (std::size_t i = 0; i < before.size(); ++i) {
        if (list[i] != before[i]) return false;
    }
    return true;
}

// Each change is told with a position that matches the list as it now stands.
void Watch(TextList& list) {
    list.SetObserver([&list](const TextList::Change& c) {
        if (c.kind == TextList::Change::Kind::Append) {
            FUZZ_CHECK(c.index + 1 == list.Count());
        } else {
            FUZZ_CHECK(c.index <= list.Count());
        }
    });
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void HandleAndCheck(vestrel::RoamingTracker& t, std::string_view text) {
    const std::vector<std::string> events = t.EventLog.Entries();
    const std::vector<std::string> points = t.PointNames.Entries();
    const std::vector<std::string> known = t.KnownClients.Entries();
    const std::vector<std::string> connected = t.ConnectedClients.Entries();
    const std::vector<std::string> at = t.ClientPoints.Entries();

    vestrel::WirelessEvent event;
    const bool recognised = vestrel::ParseEventLine(text, event);
    // Every find the tracker makes must agree with a scan from the first entry.
    FUZZ_CHECK(t.ConnectedClients.Find(event.ClientMac) ==
               ScanFind(t.ConnectedClients, event.ClientMac));
    FUZZ_CHECK(t.PointNames.Find(event.PointName) == ScanFind(t.PointNames, event.PointName));
    FUZZ_CHECK(t.KnownClients.Find(event.ClientMac) == ScanFind(t.KnownClients, event.ClientMac));

    t.HandleMessage(text);  // the file is writable here, so nothing is raised

    FUZZ_CHECK(t.ConnectedClients.Count() == t.ClientPoints.Count());
    CheckEveryEntryIn(t.ConnectedClients, t.KnownClients);
    CheckEveryEntryIn(t.ClientPoints, t.PointNames);
    CheckNewestUnique(t.PointNames, points.size());
    CheckNewestUnique(t.ConnectedClients, connected.size());
    CheckNewestUnique(t.KnownClients, known.size());

    FUZZ_CHECK(StartsWith(t.EventLog, events));
    FUZZ_CHECK(StartsWith(t.PointNames, points));
    FUZZ_CHECK(StartsWith(t.KnownClients, known));
    FUZZ_CHECK(t.EventLog.Count() == events.size() + (recognised ? 1 : 0));
    if (!recognised) {
        FUZZ_CHECK(t.PointNames.Count() == points.size());
        FUZZ_CHECK(t.KnownClients.Count() == known.size());
        FUZZ_CHECK(t.ConnectedClients.Entries() == connected);
        FUZZ_CHECK(t.ClientPoints.Entries() == at);
        return;
    }

    // The new event line: no byte the network sent may break it.
    for (const char c : t.EventLog[t.EventLog.Count() - 1]) {
        FUZZ_CHECK(static_cast<unsigned char>(c) >= 32 && c != 127);
    }
    // The event's client and point are now known; a connect lists the client, a disconnect
    // does not leave it listed.
    FUZZ_CHECK(ScanFind(t.KnownClients, event.ClientMac).has_value());
    FUZZ_CHECK(ScanFind(t.PointNames, event.PointName).has_value());
    const bool listed = ScanFind(t.ConnectedClients, event.ClientMac).has_value();
    FUZZ_CHECK(listed == (event.Action == vestrel::kActionConnected));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& path = EventFilePath();
    ::unlink(path.c_str());

    {
        const auto fixed = std::chrono::system_clock::time_point(std::chrono::seconds(1700000000));
        vestrel::RoamingTracker tracker([fixed] { return fixed; }, path);
        Watch(tracker.EventLog);
        Watch(tracker.PointNames);
        Watch(tracker.ConnectedClients);
        Watch(tracker.ClientPoints);
        Watch(tracker.KnownClients);

        std::string_view rest(reinterpret_cast<const char*>(data), size);
        for (std::size_t n = 0; n < kMaxTexts && !rest.empty(); ++n) {
            const std::size_t end = rest.find('\n');
            HandleAndCheck(tracker, rest.substr(0, end));
            rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        }

        CheckUnique(tracker.PointNames);
        CheckUnique(tracker.ConnectedClients);
        CheckUnique(tracker.KnownClients);
        FUZZ_CHECK(tracker.PendingBytes().empty());
        std::string expected;
        for (const std::string& line : tracker.EventLog.Entries()) expected += line + "\r\n";
        FUZZ_CHECK(ReadFile(path) == expected);
    }
    ::unlink(path.c_str());
    return 0;
}
