/*
 * Reads a plain or gzip file through one buffer of fixed size and hands out lines as views into
 * it. begin_ and end_ bound the bytes read but not yet handed out. Next looks for a line end
 * between them and calls Fill when there is none; Fill moves the rest to the front, which
 * overwrites earlier lines, and reads on through ReadSome.
 */
#include "report/line_source.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace vestrel::report {
namespace {

constexpr std::size_t kBlock = 1 << 20;

// A zero errno would otherwise be reported as a success message.
std::string Reason(int error) { return error != 0 ? std::strerror(error) : "read error"; }

}  // namespace

LineSource::LineSource(const std::string& path, std::uint64_t limit)
    : path_(path), limit_(limit), buffer_(kBlock) {
    errno = 0;
    file_.reset(std::fopen(path.c_str(), "rb"));
    if (!file_) throw ReportError("cannot open " + path + ": " + Reason(errno));
    // gzip's magic: the file is read through zlib from its start, whatever its name.
    unsigned char magic[2] = {};
    // These two bytes are consumed, so a plain file is wound back below. A file shorter than two
    // bytes counts as plain.
    const std::size_t got = std::fread(magic, 1, 2, file_.get());
    if (got == 2 && magic[0] == 0x1F && magic[1] == 0x8B) {
        errno = 0;
        gz_.reset(gzopen(path.c_str(), "rb"));
        if (!gz_) throw ReportError("cannot open " + path + ": " + Reason(errno));
        // Must come before the first read; zlib refuses to change the buffer size later.
        gzbuffer(static_cast<gzFile>(gz_.get()), 1 << 17);
    } else if (std::fseek(file_.get(), 0, SEEK_SET) != 0) {
        throw ReportError("cannot read " + path + ": " + Reason(errno));
    }
    Fill();
    SkipByteOrderMark();
}

void LineSource::SkipByteOrderMark() {
    const std::string_view start(buffer_.data() + begin_, end_ - begin_);
    if (start.starts_with("\xEF\xBB\xBF")) {
        // The mark is skipped but stays counted in read_, and so against the limit too.
        begin_ += 3;
    } else if (start.starts_with("\xFF\xFE") || start.starts_with("\xFE\xFF")) {
        throw ReportError(path_ +
                          " is UTF-16 text; save it as Windows-1251 (ANSI) or UTF-8 and try again");
    }
}

void LineSource::GzCloser::operator()(void* f) const { gzclose(static_cast<gzFile>(f)); }

std::uint64_t LineSource::FileOffset() const {
    if (gz_) {
        // The position in the compressed data, not in the text; an error gives 0.
        const auto at = gzoffset(static_cast<gzFile>(gz_.get()));
        return at < 0 ? 0 : static_cast<std::uint64_t>(at);
    }
    return read_;
}

// Up to `n` bytes; fewer only at the end of the file. A compressed file cut short (the disk
// filled while it was written) ends where its data ends, like a plain file cut short.
std::size_t LineSource::ReadSome(char* to, std::size_t n) {
    if (!gz_) {
        errno = 0;
        const std::size_t got = std::fread(to, 1, n, file_.get());
        if (got < n && std::ferror(file_.get())) {
            throw ReportError("cannot read " + path_ + ": " + Reason(errno));
        }
        return got;
    }
    const auto gz = static_cast<gzFile>(gz_.get());
    std::size_t done = 0;
    while (done < n) {
        // gzread takes an unsigned count and returns an int, so one request is kept to 1 GiB,
        // which fits both.
        const auto want = static_cast<unsigned>(std::min<std::size_t>(n - done, 1u << 30));
        const int got = gzread(gz, to + done, want);
        if (got < 0) {
            int code = Z_OK;
            const char* message = gzerror(gz, &code);
            if (code == Z_BUF_ERROR) break;
            throw ReportError("cannot read " + path_ + ": " +
                              (code == Z_ERRNO ? Reason(errno) : std::string(message)));
        }
        done += static_cast<std::size_t>(got);
        if (static_cast<unsigned>(got) < want) {
            // A short count is either the end of the data or an error met after some bytes; only
            // gzerror tells them apart.
            int code = Z_OK;
            gzerror(gz, &code);
            if (code != Z_OK && code != Z_BUF_ERROR) {
                throw ReportError("cannot read " + path_ + ": " + gzerror(gz, &code));
            }
            break;
        }
    }
    return done;
}

// Moves the unread rest to the front and reads behind it until the buffer is full or the file
// (or the limit) ends.
void LineSource::Fill() {
    if (begin_ > 0) {
        std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
    }
    while (!eof_ && end_ < buffer_.size()) {
        // read_ never passes limit_, so the subtraction cannot wrap. With a limit of 1,500,000 the
        // first block takes 1,048,576 bytes and later reads at most 451,424.
        const std::uint64_t allowed =
            std::min<std::uint64_t>(buffer_.size() - end_, limit_ - read_);
        // The loop runs only while there is free space, so zero here means the limit is reached.
        if (allowed == 0) {
            eof_ = true;
            break;
        }
        const std::size_t n = ReadSome(buffer_.data() + end_, static_cast<std::size_t>(allowed));
        end_ += n;
        read_ += n;
        if (n < allowed) eof_ = true;
    }
}

bool LineSource::Next(SourceLine& line) {
    for (;;) {
        const char* from = buffer_.data() + begin_;
        const std::size_t available = end_ - begin_;
        if (const void* lf = std::memchr(from, '\n', available)) {
            std::size_t length = static_cast<const char*>(lf) - from;
            begin_ += length + 1;
            // Measured before the CR is dropped: 65,537 bytes ending in CR are overlong and are
            // cut to 65,536.
            const bool overlong = length > kLongestLine;
            if (!overlong && length > 0 && from[length - 1] == '\r') --length;
            line = {std::string_view(from, std::min(length, kLongestLine)), true, overlong};
            return true;
        }
        if (eof_) {
            if (available == 0) return false;
            // `from` still points at the bytes, which stay in place until the next Fill. A CR at
            // the end is kept here.
            begin_ = end_;
            line = {std::string_view(from, std::min(available, kLongestLine)), false,
                    available > kLongestLine};
            return true;
        }
        // With the buffer full, Fill could add nothing and the loop would never end.
        if (available >= buffer_.size()) {
            // A line longer than the whole buffer: junk. Drop it up to its end, then report it.
            bool ended = false;
            for (;;) {
                // Giving up all the bytes held frees the whole buffer for the next block.
                begin_ = end_;
                Fill();
                const std::string_view rest(buffer_.data() + begin_, end_ - begin_);
                if (const std::size_t lf = rest.find('\n'); lf != std::string_view::npos) {
                    begin_ += lf + 1;
                    ended = true;
                    break;
                }
                if (eof_) {
                    begin_ = end_;
                    break;
                }
            }
            // The line's start has been overwritten by now, so the text is empty.
            line = {std::string_view(), ended, true};
            return true;
        }
        // The next round searches again from the line's start, which Fill may have moved.
        Fill();
    }
}

}  // namespace vestrel::report
