// The stamp of an event: the local date in the user's short date format, one space, the local
// time in the user's long time format. Main thread only (the formats follow the process locale).
// Nothing here throws beyond bad_alloc.
#pragma once

#include <chrono>
#include <memory>
#include <string>

namespace vestrel {

struct StampConverter;  // the platform's converter of the locale's words, where it needs one

class LocalStamp {
public:
    // Starts with the "C" locale's formats (on Windows: the user's, as ReadUserFormats says); call
    // ReadUserFormats to take the user's.
    LocalStamp();

    // Takes the user's formats from the current locale (LC_TIME here). Called at start-up and
    // again whenever the regional settings may have changed. On Windows the formats are left
    // empty, which means the user's formats as the regional settings give them, asked again at
    // each new second and after this call.
    void ReadUserFormats();

    // Sets the formats explicitly, in the platform's pattern notation (strftime here, the
    // GetDateFormat and GetTimeFormat pictures on Windows).
    void SetFormats(std::string dateFormat, std::string timeFormat);
    const std::string& DateFormat() const { return dateFormat_; }
    const std::string& TimeFormat() const { return timeFormat_; }

    // The moment in local time, to the second (fractions are dropped, not rounded).
    std::string Format(std::chrono::system_clock::time_point moment) const;

    // The moment in local time as "20261225-234047", whatever the formats, for file names.
    static std::string Compact(std::chrono::system_clock::time_point moment);

private:
    // The platform's stamp of `second`; Format keeps the last one.
    std::string Compose(std::chrono::sys_seconds second) const;

    std::string dateFormat_;
    std::string timeFormat_;
    // Events come by the thousand within one second: the stamp of the last second is kept.
    mutable std::chrono::sys_seconds cachedSecond_{};
    mutable std::string cachedStamp_;
    // Made at the first stamp with words outside ASCII and kept until the locale changes; a
    // copy shares it, on the one thread that stamps.
    mutable std::shared_ptr<StampConverter> converter_;
};

}  // namespace vestrel
