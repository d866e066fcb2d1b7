// EInOutError: a failed open, write or close of the event log file. Carries the operating
// system's error code; the message is chosen by the condition that code stands for.
// Value type, any thread; constructing one throws nothing beyond bad_alloc.
#pragma once

#include <stdexcept>
#include <string>

namespace vestrel {

// The conditions that have a message of their own; every other code is Other.
enum class IoCondition {
    FileNotFound,
    InvalidFilename,
    TooManyOpenFiles,
    AccessDenied,
    ReadBeyondEnd,
    DiskFull,
    InvalidNumericInput,
    Other,
};

// "File not found", ..., or "I/O error <code>" for Other. Portable.
std::string IoErrorMessage(IoCondition condition, int code);

// What an operating system error code means (errno here, GetLastError on Windows).
IoCondition IoConditionOfOsError(int code);

class EInOutError : public std::runtime_error {
public:
    EInOutError(int code, IoCondition condition);
    // The condition and message follow from the operating system's code.
    static EInOutError FromOsError(int code);

    int ErrorCode() const noexcept { return code_; }
    IoCondition Condition() const noexcept { return condition_; }

private:
    int code_;
    IoCondition condition_;
};

}  // namespace vestrel
