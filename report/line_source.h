// The lines of a file, read in blocks of a mebibyte so that a file of any length takes the same
// memory. A gzip file (as logrotate's compress leaves it) is read through zlib. Line ends are LF
// with or without a CR before it; a UTF-8 byte-order mark at the start is passed over. Throws
// ReportError when the file cannot be opened or read, or is UTF-16 text.
#pragma once

#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "report/report_error.h"

namespace vestrel::report {

struct SourceLine {
    std::string_view text;  // without its line end; valid until the next call
    bool terminated;        // false for a last line that has no line end (still being written)
    bool overlong;          // longer than kLongestLine: junk, `text` holds only its start
};

class LineSource {
public:
    // No event line comes near this; a longer one is junk and is not held whole.
    static constexpr std::size_t kLongestLine = 64 * 1024;

    // Reads at most `limit` bytes of `path`: the second reading of a file that Vestrel goes on
    // appending to stops where the first one ended.
    explicit LineSource(const std::string& path,
                        std::uint64_t limit = std::numeric_limits<std::uint64_t>::max());

    // The next line; false at the end of the file.
    bool Next(SourceLine& line);

    // Bytes of text read so far (after decompression).
    std::uint64_t BytesRead() const { return read_; }
    // How far into the file on disk the reading is.
    std::uint64_t FileOffset() const;

private:
    struct Closer {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    struct GzCloser {
        void operator()(void* f) const;
    };
    std::size_t ReadSome(char* to, std::size_t n);
    void Fill();
    void SkipByteOrderMark();

    std::string path_;
    std::unique_ptr<std::FILE, Closer> file_;
    std::unique_ptr<void, GzCloser> gz_;  // a gzFile, for a compressed file
    std::uint64_t limit_;
    std::uint64_t read_ = 0;
    std::vector<char> buffer_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    bool eof_ = false;
};

}  // namespace vestrel::report
