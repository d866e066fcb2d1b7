/*
 * Turns an input, plain or gzip, file or stream, into lines of text. Source settles on a path that
 * can be opened from its start: the named file itself, or a temporary copy for standard input and
 * other streams. LineSource opens a path, looks at its first two bytes and, for gzip, puts an
 * Inflater between the file and its buffer. Next cuts lines out of that buffer and calls Fill when
 * it holds no line feed; Fill gets its bytes through ReadSome. A line is a view into the buffer,
 * so it must be used before Next is called again.
 */
#include "report/line_source.h"

#if VESTREL_HAVE_ISAL
#include <isa-l/igzip_lib.h>
#else
#include <zlib.h>
#endif

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <utility>

#include "report/output_file.h"

namespace vestrel::report {
namespace {

// 1 MiB, the size of the copying block and of LineSource's buffer, which does not grow: a line
// that fills it without a line feed is dropped by Next.
constexpr std::size_t kBlock = 1 << 20;
constexpr std::size_t kCompressedBlock = 1 << 18;

// Callers set errno to 0 before the call that may fail, so 0 here means that the C library gave no
// reason.
std::string Reason(int error) { return error != 0 ? std::strerror(error) : "read error"; }

}  // namespace

// --- Source ------------------------------------------------------------------------------------

Source::Source(std::string name) : name_(std::move(name)) {
    namespace fs = std::filesystem;
    // The name "-" stands for standard input, so a file of that name has to be given with a
    // folder, as "./-".
    const bool standardInput = name_ == "-";
    if (!standardInput) {
        std::error_code error;
        const fs::file_status status = fs::status(fs::path(name_), error);
        // A regular file is read where it is; so is what cannot be opened or is a folder, and
        // the reading then says why.
        if (error || fs::is_regular_file(status) || fs::is_directory(status) ||
            !fs::exists(status)) {
            // copy_ stays empty on this path, which keeps the destructor from removing the user's
            // own file.
            path_ = name_;
            size_ = fs::file_size(fs::path(name_), error);
            // A folder or a file that cannot be reached has no size to give; the failure is not
            // reported here.
            if (error) size_ = 0;
            const auto written = fs::last_write_time(fs::path(name_), error);
            modified_ = LocalTimeOf(
                error ? std::chrono::system_clock::now()
                      : std::chrono::time_point_cast<std::chrono::system_clock::duration>(
                            std::chrono::file_clock::to_sys(written)));
            return;
        }
    }
    // Standard input is not handed to `opened`, so it stays open after the copying, while a stream
    // opened here by name is closed on every way out.
    std::FILE* in = standardInput ? BinaryStandardInput() : nullptr;
    std::unique_ptr<std::FILE, LineSource::Closer> opened;
    if (!standardInput) {
        errno = 0;
        opened.reset(std::fopen(name_.c_str(), "rb"));
        if (!opened) throw ReportError("cannot open " + name_ + ": " + Reason(errno));
        in = opened.get();
    }
    // Pipes and devices can be read just once and have no size beforehand, so their bytes go to a
    // temporary file that can be opened again like any other.
    TemporaryFile copy = CreateTemporaryFile("vestrel-report-input");
    copy_ = path_ = copy.path;
    std::unique_ptr<std::FILE, LineSource::Closer> out(copy.file);
    std::vector<char> block(kBlock);
    for (;;) {
        errno = 0;
        const std::size_t got = std::fread(block.data(), 1, block.size(), in);
        if (got > 0 && std::fwrite(block.data(), 1, got, out.get()) != got) {
            const int error = errno;
            throw ReportError("cannot copy " + name_ + " to " + copy_ + ": " + Reason(error));
        }
        size_ += got;
        // fread returns less than asked for only at the end or on an error, so a short block ends
        // the loop and ferror tells the two apart.
        if (got < block.size()) {
            if (std::ferror(in)) throw ReportError("cannot read " + name_ + ": " + Reason(errno));
            break;
        }
    }
    // Closing writes out what stdio still holds, so a full disk may show up only now. release()
    // comes first so that the pointer does not close the file a second time.
    if (std::fclose(out.release()) != 0) {
        throw ReportError("cannot copy " + name_ + " to " + copy_ + ": " + Reason(errno));
    }
    modified_ = LocalTimeOf(std::chrono::system_clock::now());
}

// The copy has one owner. exchange leaves other.copy_ surely empty, which a plain move of a string
// does not promise, so the moved-from object removes nothing.
Source::Source(Source&& other) noexcept
    : name_(std::move(other.name_)),
      path_(std::move(other.path_)),
      copy_(std::exchange(other.copy_, std::string())),
      size_(other.size_),
      modified_(other.modified_) {}

Source& Source::operator=(Source&& other) noexcept {
    if (this != &other) {
        // The copy held so far is removed before its name is overwritten, since nothing else
        // remembers it.
        if (!copy_.empty()) std::remove(copy_.c_str());
        name_ = std::move(other.name_);
        path_ = std::move(other.path_);
        copy_ = std::exchange(other.copy_, std::string());
        size_ = other.size_;
        modified_ = other.modified_;
    }
    return *this;
}

Source::~Source() {
    if (!copy_.empty()) std::remove(copy_.c_str());
}

// --- Inflating ---------------------------------------------------------------------------------

// One gzip stream of any number of members, from the file's start. Bytes after the last member
// that are no new member are passed over, as gzip itself does.
class LineSource::Inflater {
public:
    // Expects `file` to stand at the start of the gzip data. The file is borrowed, not closed
    // here. No input is available at first, so the first Read begins with a Refill.
    Inflater(std::FILE* file, const std::string& path)
        : file_(file), path_(path), in_(kCompressedBlock) {
#if VESTREL_HAVE_ISAL
        isal_inflate_init(&state_);
        state_.crc_flag = ISAL_GZIP;
        state_.next_in = in_.data();
        state_.avail_in = 0;
#else
        // 15 is zlib's largest window, and the added 16 makes it expect a gzip header and trailer
        // instead of zlib's own.
        if (inflateInit2(&z_, 15 + 16) != Z_OK) throw ReportError("cannot read " + path_);
        z_.next_in = in_.data();
        z_.avail_in = 0;
#endif
    }
    // The decoder's state points into in_, so a copied object would go on reading the other one's
    // buffer.
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;
#if !VESTREL_HAVE_ISAL
    ~Inflater() { inflateEnd(&z_); }
#endif

    // Up to `n` bytes of text; fewer only at the end.
    std::size_t Read(char* to, std::size_t n) {
        std::size_t done = 0;
        while (done < n && !ended_) {
            // Two bytes are needed to recognise a further member. If a member ends one byte before
            // the end of in_, that byte is moved to the front and the next one is read behind it.
            // After this, fewer than two bytes mean that the file has ended.
            if (Available() < 2 && !inputEnded_) Refill();
            if (memberEnded_) {
                const unsigned char* at = NextIn();
                if (Available() >= 2 && at[0] == 0x1F && at[1] == 0x8B) {
                    StartMember();
                } else {
                    ended_ = true;
                }
                continue;
            }
            const std::size_t before = Available();
            const std::size_t made = Step(to + done, n - done);
            done += made;
            // No output and no input taken means that the decoder is stuck on what it has. Taking
            // input without output is progress, for instance within a header, and just goes round
            // again.
            if (made == 0 && Available() == before && !memberEnded_) {
                // Nothing more comes of what is left, and the file has no more: cut short.
                if (inputEnded_) {
                    ended_ = true;
                    cut_ = true;
                } else {
                    Refill();
                }
            }
        }
        return done;
    }

    // Compressed bytes the decoder has taken: with 262144 fed and 1000 still waiting in in_,
    // 261144.
    std::uint64_t Consumed() const { return fed_ - Available(); }
    bool CutShort() const { return cut_; }

private:
#if VESTREL_HAVE_ISAL
    std::size_t Available() const { return state_.avail_in; }
    const unsigned char* NextIn() const { return state_.next_in; }
    void SetInput(unsigned char* at, std::size_t n) {
        state_.next_in = at;
        state_.avail_in = static_cast<std::uint32_t>(n);
    }
    void StartMember() {
        // The next member starts right behind the last one, so the input position and the count
        // left are carried over the reset.
        unsigned char* at = state_.next_in;
        const std::uint32_t left = state_.avail_in;
        isal_inflate_reset(&state_);
        state_.crc_flag = ISAL_GZIP;
        SetInput(at, left);
        memberEnded_ = false;
    }
    std::size_t Step(char* to, std::size_t n) {
        state_.next_out = reinterpret_cast<std::uint8_t*>(to);
        // The decoder counts room in 32 bits, so one step is capped at 1 GiB; Read's loop asks
        // again for the rest.
        state_.avail_out = static_cast<std::uint32_t>(std::min<std::size_t>(n, 1u << 30));
        const std::uint32_t room = state_.avail_out;
        const int rc = isal_inflate(&state_);
        if (rc < 0) Damaged();
        if (state_.block_state == ISAL_BLOCK_FINISH) memberEnded_ = true;
        return room - state_.avail_out;
    }
#else
    std::size_t Available() const { return z_.avail_in; }
    const unsigned char* NextIn() const { return z_.next_in; }
    void SetInput(unsigned char* at, std::size_t n) {
        z_.next_in = at;
        z_.avail_in = static_cast<uInt>(n);
    }
    void StartMember() {
        inflateReset(&z_);
        memberEnded_ = false;
    }
    std::size_t Step(char* to, std::size_t n) {
        z_.next_out = reinterpret_cast<Bytef*>(to);
        z_.avail_out = static_cast<uInt>(std::min<std::size_t>(n, 1u << 30));
        const uInt room = z_.avail_out;
        const int rc = inflate(&z_, Z_NO_FLUSH);
        // Z_BUF_ERROR only says that no progress was possible with the present input and room.
        // Read sees that from the counts and refills or ends.
        if (rc == Z_STREAM_END) {
            memberEnded_ = true;
        } else if (rc != Z_OK && rc != Z_BUF_ERROR) {
            Damaged();
        }
        return room - z_.avail_out;
    }
#endif

    [[noreturn]] void Damaged() const {
        throw ReportError("cannot read " + path_ + ": the compressed data is damaged");
    }

    // Moves what is left to the front and reads behind it.
    void Refill() {
        const std::size_t left = Available();
        // Kept as an offset, because the resize below may move the storage and leave the decoder's
        // pointer dangling until SetInput sets it anew.
        const std::size_t at = static_cast<std::size_t>(NextIn() - in_.data());
        if (left == in_.size()) in_.resize(2 * in_.size());  // a decoder that wants more at once
        std::memmove(in_.data(), in_.data() + at, left);
        errno = 0;
        const std::size_t got = std::fread(in_.data() + left, 1, in_.size() - left, file_);
        if (got < in_.size() - left) {
            if (std::ferror(file_))
                throw ReportError("cannot read " + path_ + ": " + Reason(errno));
            inputEnded_ = true;
        }
        fed_ += got;
        SetInput(in_.data(), left + got);
    }

    std::FILE* file_;
    // A reference, so the string must outlive the inflater; LineSource passes its own path_ and
    // not the constructor's parameter.
    const std::string& path_;
    std::vector<unsigned char> in_;
#if VESTREL_HAVE_ISAL
    inflate_state state_{};
#else
    z_stream z_{};
#endif
    // Bytes read from the file so far, including those not yet decoded.
    std::uint64_t fed_ = 0;
    bool inputEnded_ = false;
    bool memberEnded_ = false;
    bool ended_ = false;
    bool cut_ = false;
};

// --- Lines -------------------------------------------------------------------------------------

LineSource::LineSource(const std::string& path, std::uint64_t limit)
    : path_(path), limit_(limit), buffer_(kBlock) {
    errno = 0;
    file_.reset(std::fopen(path.c_str(), "rb"));
    if (!file_) throw ReportError("cannot open " + path + ": " + Reason(errno));
    // gzip's magic: the file is inflated from its start, whatever its name.
    unsigned char magic[2] = {};
    const std::size_t got = std::fread(magic, 1, 2, file_.get());
    if (got < 2 && std::ferror(file_.get())) {
        throw ReportError("cannot read " + path + ": " + Reason(errno));
    }
    // Back to the start, as the two bytes belong to the text or to the gzip header. fseek also
    // clears the end-of-file mark that a file shorter than two bytes has set.
    if (std::fseek(file_.get(), 0, SEEK_SET) != 0) {
        throw ReportError("cannot read " + path + ": " + Reason(errno));
    }
    if (got == 2 && magic[0] == 0x1F && magic[1] == 0x8B) {
        inflater_ = std::make_unique<Inflater>(file_.get(), path_);
    }
    // Comes after the choice of inflater_, which ReadSome goes by, and before the byte order mark
    // is looked for, which needs text in the buffer.
    Fill();
    SkipByteOrderMark();
}

// Defined here because destroying the unique_ptr needs the complete Inflater type.
LineSource::~LineSource() = default;

void LineSource::SkipByteOrderMark() {
    const std::string_view start(buffer_.data() + begin_, end_ - begin_);
    if (start.starts_with("\xEF\xBB\xBF")) {
        begin_ += 3;
    } else if (start.starts_with("\xFF\xFE") || start.starts_with("\xFE\xFF")) {
        throw ReportError(path_ +
                          " is UTF-16 text; save it as Windows-1251 (ANSI) or UTF-8 and try again");
    }
}

// A position in the file as stored, so compressed bytes for gzip. It runs ahead of the lines
// handed out by what is still buffered.
std::uint64_t LineSource::FileOffset() const { return inflater_ ? inflater_->Consumed() : read_; }

bool LineSource::CutShort() const { return inflater_ && inflater_->CutShort(); }

// Up to `n` bytes; fewer only at the end of the file. A compressed file cut short ends where its
// data ends, like a plain file cut short.
std::size_t LineSource::ReadSome(char* to, std::size_t n) {
    if (inflater_) return inflater_->Read(to, n);
    errno = 0;
    const std::size_t got = std::fread(to, 1, n, file_.get());
    if (got < n && std::ferror(file_.get())) {
        throw ReportError("cannot read " + path_ + ": " + Reason(errno));
    }
    return got;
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
        // read_ counts text after inflating, and so does the limit. read_ cannot pass limit_, as
        // no more than `allowed` is asked for, so the subtraction does not wrap.
        const std::uint64_t allowed =
            std::min<std::uint64_t>(buffer_.size() - end_, limit_ - read_);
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
            // begin_ moves past the line feed before the "\r" is cut off: for "abc\r\n" length is
            // 4, begin_ advances by 5 and the line is the 3 letters.
            begin_ += length + 1;
            const bool overlong = length > kLongestLine;
            if (!overlong && length > 0 && from[length - 1] == '\r') --length;
            // An overlong line is cut to its first kLongestLine bytes and flagged; the next call
            // still starts behind its line feed.
            line = {std::string_view(from, std::min(length, kLongestLine)), true, overlong};
            return true;
        }
        // What is left without a line feed is the last line, marked as not ended, since the file
        // or the limit may have stopped in its middle. Nothing left means no more lines.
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
                // Declares everything buffered as read, so that Fill has the whole buffer free for
                // the next stretch of the same line.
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
            // The text is gone by now, so the line comes out empty but flagged overlong, and
            // callers still get one result for it.
            line = {std::string_view(), ended, true};
            return true;
        }
        // There is room here and the end is not reached, so Fill either adds bytes or sets eof_,
        // and the loop cannot spin. It may move the unread bytes, which is why `from` is taken
        // anew each round.
        Fill();
    }
}

}  // namespace vestrel::report
