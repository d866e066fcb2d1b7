// The portable half of the event log file: the messages of its failures.
#include "monitor/event_log_file.h"

#include <string>
#include <utility>

namespace vestrel {

std::string IoErrorMessage(IoCondition condition, int code) {
    switch (condition) {
        case IoCondition::FileNotFound:
            return "File not found";
        case IoCondition::InvalidFilename:
            return "Invalid filename";
        case IoCondition::TooManyOpenFiles:
            return "Too many open files";
        case IoCondition::AccessDenied:
            return "File access denied";
        case IoCondition::ReadBeyondEnd:
            return "Read beyond end of file";
        case IoCondition::DiskFull:
            return "Disk full";
        case IoCondition::InvalidNumericInput:
            return "Invalid numeric input";
        case IoCondition::Other:
            break;
    }
    return "I/O error " + std::to_string(code);
}

EInOutError::EInOutError(int code, IoCondition condition)
    : std::runtime_error(IoErrorMessage(condition, code)), code_(code), condition_(condition) {}

EInOutError EInOutError::FromOsError(int code) {
    return EInOutError(code, IoConditionOfOsError(code));
}

EventLogFile::EventLogFile(EventLogFile&& other) noexcept
    : handle_(std::exchange(other.handle_, kNoHandle)),
      written_(std::exchange(other.written_, 0)) {}

EventLogFile& EventLogFile::operator=(EventLogFile&& other) noexcept {
    if (this != &other) {
        CloseQuietly();
        handle_ = std::exchange(other.handle_, kNoHandle);
        written_ = std::exchange(other.written_, 0);
    }
    return *this;
}

EventLogFile::~EventLogFile() { CloseQuietly(); }

void EventLogFile::WriteLine(std::string_view line) {
    std::string bytes;
    bytes.reserve(line.size() + 2);
    bytes.append(line);
    bytes.append("\r\n");
    Write(bytes);
}

}  // namespace vestrel
