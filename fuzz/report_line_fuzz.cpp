// The roam report's reader on any bytes. Read as a line, they never break it: what it reads lies
// within the line, and a point name holds no space. Taken as a MAC and a point name that the
// writer composes into a line with a stamp and a note, they read back as the writer masked them.
// Decoded either way they give well-formed UTF-8 without controls, and case folding keeps it so.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "monitor/event_line.h"
#include "report/event_reader.h"
#include "report/text.h"

namespace {

using vestrel::report::EventParts;
using vestrel::report::TextEncoding;

// The writer's stamps of 2026-12-22 20:09:06 in several users' formats, and the order each is read.
struct Stamp {
    const char* text;
    vestrel::report::DateOrder order;
};
constexpr std::array<Stamp, 5> kStamps{{
    {"22.12.2026 20:09:06", vestrel::report::DateOrder::DayFirst},
    {"12/22/2026 8:09:06 PM", vestrel::report::DateOrder::MonthFirst},
    {"2026-12-22 20:09:06", vestrel::report::DateOrder::YearFirst},
    {"22/12/26 20:09:06", vestrel::report::DateOrder::DayFirst},
    {"2026. 12. 22. 20:09:06", vestrel::report::DateOrder::YearFirst},
}};

// Notes as the writer appends them (Windows-1251), and their texts as read.
constexpr std::array<std::string_view, 3> kNotes{
    "", " - \xD1\xEB\xE0\xE1\xFB\xE9 \xF1\xE8\xE3\xED\xE0\xEB.",
    " - \xCF\xEE\xF2\xE5\xF0\xFF \xE4\xE0\xED\xED\xFB\xF5."};
constexpr std::array<std::string_view, 3> kCauses{
    "", "\xD1\xEB\xE0\xE1\xFB\xE9 \xF1\xE8\xE3\xED\xE0\xEB",
    "\xCF\xEE\xF2\xE5\xF0\xFF \xE4\xE0\xED\xED\xFB\xF5"};

bool Within(std::string_view part, std::string_view whole) {
    return part.empty() || (part.data() >= whole.data() &&
                            part.data() + part.size() <= whole.data() + whole.size());
}

std::string Masked(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 32 || b == 127) c = '?';
    }
    return out;
}

void CheckText(std::string_view bytes) {
    for (const TextEncoding e : {TextEncoding::Windows1251, TextEncoding::Utf8}) {
        const std::string text = vestrel::report::DecodeToUtf8(bytes, e);
        FUZZ_CHECK(vestrel::report::IsUtf8(text));
        for (const char c : text) {
            const auto b = static_cast<unsigned char>(c);
            FUZZ_CHECK(b >= 32 && b != 127);
        }
        const std::string folded = vestrel::report::FoldCase(text);
        FUZZ_CHECK(vestrel::report::IsUtf8(folded));
        FUZZ_CHECK(vestrel::report::FoldCase(folded) == folded);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    CheckText(bytes);

    EventParts parts;
    if (vestrel::report::ReadEventLine(bytes, parts)) {
        FUZZ_CHECK(parts.start < bytes.size());
        FUZZ_CHECK(Within(parts.mac, bytes) && Within(parts.point, bytes) &&
                   Within(parts.cause, bytes));
        FUZZ_CHECK(parts.point.find(' ') == std::string_view::npos);
    }

    // First byte: stamp and note; then MAC text, a zero byte, the point name (its spaces end it,
    // as they end a point name in the message the writer takes it from).
    if (size < 1) return 0;
    const Stamp& stamp = kStamps[data[0] % kStamps.size()];
    const std::size_t note = (data[0] / kStamps.size()) % kNotes.size();
    std::string_view rest = bytes.substr(1);
    const std::size_t zero = rest.find('\0');
    const std::string_view mac = rest.substr(0, zero);
    std::string_view point = zero == std::string_view::npos ? "" : rest.substr(zero + 1);
    point = point.substr(0, point.find(' '));
    const std::string line = vestrel::ComposeEventLine(
        stamp.text,
        {std::string(point), std::string(mac), "disconnected", std::string(kNotes[note])});

    EventParts back;
    FUZZ_CHECK(vestrel::report::ReadEventLine(line, back));
    FUZZ_CHECK(back.kind == vestrel::report::EventKind::Disconnect);
    FUZZ_CHECK(back.point == Masked(point));
    FUZZ_CHECK(back.cause == kCauses[note]);
    // A MAC text holding " ID " behind a stamp reads as an unfinished line in front (see the
    // reader); any other reads back whole, with the stamp it was written under.
    if (Masked(mac).find(" ID ") == std::string::npos) {
        FUZZ_CHECK(back.start == 0);
        FUZZ_CHECK(back.mac == Masked(mac));
        const auto t = vestrel::report::ToLocalSeconds(back.stamp, stamp.order);
        FUZZ_CHECK(t && *t == vestrel::report::FromCivil(2026, 12, 22, 20, 9, 6));
    }
    return 0;
}
