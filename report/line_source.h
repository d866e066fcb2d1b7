// The report's input: each FILE of the command line as a Source (what it is and when it was
// written), and the lines of a file, read in blocks of a mebibyte so that a file of any length
// takes the same memory. A gzip file (as logrotate's compress leaves it, one member or several)
// is inflated on the way: through Intel's ISA-L where the build has it (Debian's libisal-dev;
// about three times zlib's speed), through zlib otherwise (the Windows build, whose one
// self-contained file links zlib's static library). Line ends are LF with or without a CR before
// it; a UTF-8 byte-order mark at the start is passed over. Throws ReportError when the file
// cannot be opened or read, or is UTF-16 text.
#pragma once

#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "report/report_error.h"
#include "report/stamp.h"

namespace vestrel::report {

// One input as the command line names it. "-" is standard input. Anything that is not a regular
// file (a pipe, a FIFO, /dev/stdin, `<(zcat F.gz)`, a terminal) can be read only once, and the
// report reads its inputs twice: such an input is copied into a temporary file as the Source is
// made, read from there, and the copy is removed with the Source. Throws ReportError ("cannot
// open NAME: reason", "cannot read NAME: reason").
class Source {
public:
    explicit Source(std::string name);
    Source(Source&&) noexcept;
    Source& operator=(Source&&) noexcept;
    ~Source();

    // As given on the command line ("-" for standard input): what messages and the page name.
    const std::string& Name() const { return name_; }
    // The file the lines are read from: the name itself, or the temporary copy.
    const std::string& Path() const { return path_; }
    // Bytes on disk (of the copy, for a pipe).
    std::uint64_t Size() const { return size_; }
    // When the file was last written, on the local calendar (report/stamp.h): a stamp that leaves
    // the year out takes it from here. For standard input and pipes, the moment they were read.
    LocalSeconds ModifiedTime() const { return modified_; }
    // True for standard input, pipes and the like, read through the temporary copy.
    bool Copied() const { return !copy_.empty(); }

private:
    std::string name_;
    std::string path_;
    std::string copy_;  // the temporary copy, removed at the end; empty for a regular file
    std::uint64_t size_ = 0;
    LocalSeconds modified_ = 0;
};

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
    ~LineSource();

    // The next line; false at the end of the file.
    bool Next(SourceLine& line);

    // Bytes of text read so far (after decompression).
    std::uint64_t BytesRead() const { return read_; }
    // How far into the file on disk the reading is.
    std::uint64_t FileOffset() const;
    // True once a compressed file has ended before its compressed data did (the disk filled
    // while it was written, or a copy was cut off): its text is read up to the cut.
    bool CutShort() const;

    struct Closer {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };

private:
    class Inflater;
    std::size_t ReadSome(char* to, std::size_t n);
    void Fill();
    void SkipByteOrderMark();

    std::string path_;
    std::unique_ptr<std::FILE, Closer> file_;
    std::unique_ptr<Inflater> inflater_;  // for a compressed file
    std::uint64_t limit_;
    std::uint64_t read_ = 0;
    std::vector<char> buffer_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    bool eof_ = false;
};

}  // namespace vestrel::report
