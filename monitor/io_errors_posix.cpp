// What errno codes mean for the event log file outside Windows.
#include <cerrno>

#include "monitor/io_errors.h"

namespace vestrel {

IoCondition IoConditionOfOsError(int code) {
    switch (code) {
        case ENOENT:
            return IoCondition::FileNotFound;
        case EMFILE:
        case ENFILE:
            return IoCondition::TooManyOpenFiles;
        case EACCES:
        case EPERM:
        case EISDIR:
        case EROFS:
            return IoCondition::AccessDenied;
        case ENOSPC:
        case EDQUOT:
        case EFBIG:  // the file-size limit (ulimit -f) reached: for this file the disk is full
            return IoCondition::DiskFull;
        default:
            return IoCondition::Other;
    }
}

}  // namespace vestrel
