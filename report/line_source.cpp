#include "report/line_source.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace vestrel::report {
namespace {

constexpr std::size_t kBlock = 1 << 20;

std::string Reason(int error) { return error != 0 ? std::strerror(error) : "read error"; }

}  // namespace

LineSource::LineSource(const std::string& path, std::uint64_t limit)
    : path_(path), limit_(limit), buffer_(kBlock) {
    errno = 0;
    file_.reset(std::fopen(path.c_str(), "rb"));
    if (!file_) throw ReportError("cannot open " + path + ": " + Reason(errno));
    Fill();
    SkipByteOrderMark();
}

void LineSource::SkipByteOrderMark() {
    const std::string_view start(buffer_.data() + begin_, end_ - begin_);
    if (start.starts_with("\xEF\xBB\xBF")) {
        begin_ += 3;
    } else if (start.starts_with("\xFF\xFE") || start.starts_with("\xFE\xFF")) {
        throw ReportError(path_ +
                          " is UTF-16 text; save it as Windows-1251 (ANSI) or UTF-8 and try again");
    }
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
        const std::uint64_t allowed =
            std::min<std::uint64_t>(buffer_.size() - end_, limit_ - read_);
        if (allowed == 0) {
            eof_ = true;
            break;
        }
        errno = 0;
        const std::size_t n =
            std::fread(buffer_.data() + end_, 1, static_cast<std::size_t>(allowed), file_.get());
        end_ += n;
        read_ += n;
        if (n < allowed) {
            if (std::ferror(file_.get())) {
                throw ReportError("cannot read " + path_ + ": " + Reason(errno));
            }
            eof_ = true;
        }
    }
}

bool LineSource::Next(SourceLine& line) {
    for (;;) {
        const char* from = buffer_.data() + begin_;
        const std::size_t available = end_ - begin_;
        if (const void* lf = std::memchr(from, '\n', available)) {
            std::size_t length = static_cast<const char*>(lf) - from;
            begin_ += length + 1;
            const bool overlong = length > kLongestLine;
            if (!overlong && length > 0 && from[length - 1] == '\r') --length;
            line = {std::string_view(from, std::min(length, kLongestLine)), true, overlong};
            return true;
        }
        if (eof_) {
            if (available == 0) return false;
            begin_ = end_;
            line = {std::string_view(from, std::min(available, kLongestLine)), false,
                    available > kLongestLine};
            return true;
        }
        if (available >= buffer_.size()) {
            // A line longer than the whole buffer: junk. Drop it up to its end, then report it.
            bool ended = false;
            for (;;) {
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
            line = {std::string_view(), ended, true};
            return true;
        }
        Fill();
    }
}

}  // namespace vestrel::report
