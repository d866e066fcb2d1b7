// Standard output as bytes: the report is UTF-8 with LF line ends, and on Windows the C library
// would otherwise turn each LF into CR LF. Standard error as text: on Windows a console shows
// bytes in its own (OEM) code page, so the messages, which are in the ANSI code page (paths,
// Windows' own error texts in the user's language), are written to a console as UTF-16; a file
// or a pipe gets their bytes as they are.
#pragma once

#include <memory>
#include <ostream>
#include <streambuf>

namespace vestrel::report {

void UseBinaryStandardOutput();

class StandardError {
public:
    StandardError();
    ~StandardError();
    StandardError(const StandardError&) = delete;
    StandardError& operator=(const StandardError&) = delete;

    std::ostream& Stream() { return stream_; }

private:
    std::unique_ptr<std::streambuf> console_;  // null: std::cerr's own
    std::ostream stream_;
};

}  // namespace vestrel::report
