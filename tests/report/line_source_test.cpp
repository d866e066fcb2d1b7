// Lines of real files: line ends of both kinds, byte-order marks, an empty file, a last line still
// being written, lines too long to be events, and a second reading that stops where the first
// one ended.
#include "report/line_source.h"

#include <gtest/gtest.h>

#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/case_name.h"
#include "tests/support/temp_dir.h"

namespace vestrel::report {
namespace {

using namespace std::string_literals;

std::string Write(const testing::TempDir& dir, const std::string& bytes) {
    const std::string path = dir.File("Mikrotik.txt");
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// Each line as "text", with "<open>" for one without a line end and "<long N>" for junk.
std::vector<std::string> Lines(const std::string& path, std::uint64_t limit = ~0ull) {
    LineSource source(path, limit);
    std::vector<std::string> lines;
    SourceLine line;
    while (source.Next(line)) {
        std::string shown(line.text);
        if (line.overlong) shown = "<long " + std::to_string(line.text.size()) + ">";
        if (!line.terminated) shown += "<open>";
        lines.push_back(shown);
    }
    return lines;
}

struct SourceCase {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
};

void PrintTo(const SourceCase& c, std::ostream* os) { *os << c.name; }

class FileLines : public ::testing::TestWithParam<SourceCase> {};

TEST_P(FileLines, AreReadAsVestrelWroteThem) {
    testing::TempDir dir;
    EXPECT_EQ(Lines(Write(dir, GetParam().bytes)), GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(
    Files, FileLines,
    ::testing::Values(
        SourceCase{"Empty", "", {}}, SourceCase{"CrLf", "a\r\nb\r\n", {"a", "b"}},
        SourceCase{"LfOnly", "a\nb\n", {"a", "b"}},
        SourceCase{"Mixed", "a\r\nb\nc\r\n", {"a", "b", "c"}},
        SourceCase{"EmptyLines", "\r\n\n\r\na\r\n", {"", "", "", "a"}},
        SourceCase{"LastLineOpen", "a\r\nb", {"a", "b<open>"}},
        SourceCase{"OpenAfterCr", "a\r\nb\r", {"a", "b\r<open>"}},
        // Only the CR before the LF goes: one inside a line stays (such a line is junk).
        SourceCase{"CrInside", "a\rb\r\n", {"a\rb"}},
        SourceCase{"Utf8ByteOrderMark",
                   "\xEF\xBB\xBF"
                   "a\r\n",
                   {"a"}},
        SourceCase{"MarkOnlyAtTheStart",
                   "a\r\n\xEF\xBB\xBF"
                   "b\r\n",
                   {"a",
                    "\xEF\xBB\xBF"
                    "b"}},
        SourceCase{"NulBytes", "a\0b\r\n"s, {"a\0b"s}},
        SourceCase{"LongJunkLine",
                   std::string(LineSource::kLongestLine + 1, 'x') + "\r\nb\r\n",
                   {"<long 65536>", "b"}}),
    ::vestrel::testing::CaseName());

TEST(FileLinesAcrossBlocks, LinesLongerThanTheBufferAreDroppedWhole) {
    testing::TempDir dir;
    // 3 MiB of junk between two lines, then lines that straddle the 1 MiB blocks.
    std::string bytes = "first\r\n" + std::string(3 << 20, 'j') + "\r\nsecond\r\n";
    std::vector<std::string> expected = {"first", "<long 0>", "second"};
    for (int i = 0; bytes.size() < (5u << 20); ++i) {
        std::string line = "line " + std::to_string(i) + std::string(i % 997, '.');
        bytes += line + "\r\n";
        expected.push_back(line);
    }
    bytes += std::string(2 << 20, 'k');  // junk to the end, without a line end
    expected.push_back("<long 0><open>");
    EXPECT_EQ(Lines(Write(dir, bytes)), expected);
}

TEST(FileLinesLimit, TheSecondReadingStopsWhereTheFirstEnded) {
    testing::TempDir dir;
    const std::string path = Write(dir, "a\r\nb\r\nc");
    LineSource first(path);
    SourceLine line;
    while (first.Next(line)) {
    }
    EXPECT_EQ(first.BytesRead(), 7u);
    // The program appends meanwhile.
    std::ofstream(path, std::ios::binary | std::ios::app) << "\r\nd\r\n";
    EXPECT_EQ(Lines(path, first.BytesRead()), (std::vector<std::string>{"a", "b", "c<open>"}));
    EXPECT_EQ(Lines(path), (std::vector<std::string>{"a", "b", "c", "d"}));
}

TEST(FileLinesErrors, Utf16AndMissingFilesAreRefusedWithTheName) {
    testing::TempDir dir;
    for (const std::string& bom : {"\xFF\xFE"s, "\xFE\xFF"s}) {
        const std::string path = Write(dir, bom + "a\0\r\0\n\0"s);
        try {
            LineSource source(path);
            ADD_FAILURE() << "UTF-16 accepted";
        } catch (const ReportError& e) {
            EXPECT_NE(std::string(e.what()).find("UTF-16"), std::string::npos) << e.what();
        }
    }
    const std::string missing = dir.File("none.txt");
    try {
        LineSource source(missing);
        ADD_FAILURE() << "missing file opened";
    } catch (const ReportError& e) {
        EXPECT_NE(std::string(e.what()).find(missing), std::string::npos) << e.what();
    }
}

}  // namespace
}  // namespace vestrel::report
