// What GetLastError codes mean for the event log file on Windows.
#include "monitor/io_errors.h"

namespace vestrel {

// The messages follow the numbers of the table, which are Windows' own for the first four.
IoCondition IoConditionOfOsError(int code) {
    switch (code) {
        case 2:
            return IoCondition::FileNotFound;
        case 3:
            return IoCondition::InvalidFilename;
        case 4:
            return IoCondition::TooManyOpenFiles;
        case 5:
            return IoCondition::AccessDenied;
        case 100:
            return IoCondition::ReadBeyondEnd;
        case 101:
            return IoCondition::DiskFull;
        case 106:
            return IoCondition::InvalidNumericInput;
        default:
            return IoCondition::Other;
    }
}

}  // namespace vestrel
