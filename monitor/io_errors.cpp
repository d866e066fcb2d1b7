// The portable half of the file errors: their messages. What an operating system code stands
// for is in io_errors_posix.cpp and io_errors_win32.cpp.
#include "monitor/io_errors.h"

#include <string>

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

}  // namespace vestrel
