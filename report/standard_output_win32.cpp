/*
 * Switches standard output to binary and gives messages a stream that converts them to UTF-16 when
 * standard error is a console. StandardError then puts a ConsoleText behind its own stream, which
 * collects bytes and writes them out at a line end, a flush or its destruction; std::cerr itself
 * keeps its buffer.
 */
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "monitor/system_text_win32.h"
#include "report/standard_output.h"

namespace vestrel::report {
namespace {

// Text in the ANSI code page to a console, a line (or what a flush ends) at a time.
class ConsoleText : public std::streambuf {
public:
    // The handle is borrowed and is not closed here.
    explicit ConsoleText(HANDLE console) : console_(console) {}
    ConsoleText(const ConsoleText&) = delete;
    ConsoleText& operator=(const ConsoleText&) = delete;
    ~ConsoleText() override { Write(); }

protected:
    // No put area is ever set up, so single characters arrive here one by one and wait in
    // pending_.
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        pending_ += traits_type::to_char_type(c);
        if (c == '\n') Write();
        return c;
    }

    std::streamsize xsputn(const char* s, std::streamsize n) override {
        pending_.append(s, static_cast<std::size_t>(n));
        // A line end anywhere in the piece sends everything pending, including what follows it.
        if (std::memchr(s, '\n', static_cast<std::size_t>(n)) != nullptr) Write();
        return n;
    }

    int sync() override {
        Write();
        return 0;
    }

private:
    void Write() {
        if (pending_.empty()) return;
        const std::wstring text = SystemText(pending_);
        pending_.clear();
        for (std::size_t done = 0; done < text.size();) {
            DWORD written = 0;
            const auto chunk = static_cast<DWORD>(std::min<std::size_t>(text.size() - done, 8192));
            // The console may take less than the chunk, so the loop goes on from what it reports
            // as written.
            if (!WriteConsoleW(console_, text.data() + done, chunk, &written, nullptr) ||
                written == 0) {
                return;  // the console went away: nobody is left to read the rest
            }
            done += written;
        }
    }

    HANDLE console_;
    std::string pending_;
};

}  // namespace

void UseBinaryStandardOutput() { _setmode(_fileno(stdout), _O_BINARY); }

StandardError::StandardError() : stream_(std::cerr.rdbuf()) {
    const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    // GetConsoleMode fails for a file or a pipe, which is how those keep the std::cerr buffer.
    if (error != nullptr && error != INVALID_HANDLE_VALUE && GetConsoleMode(error, &mode)) {
        console_ = std::make_unique<ConsoleText>(error);
        stream_.rdbuf(console_.get());
    }
}

// The flush comes while console_ still exists; stream_ is declared after it and so is destroyed
// first.
StandardError::~StandardError() { stream_.flush(); }

}  // namespace vestrel::report
