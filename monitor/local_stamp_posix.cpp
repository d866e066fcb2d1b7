// The user's formats outside Windows come from the LC_TIME locale that the program set at start.
#include <langinfo.h>

#include <ctime>
#include <utility>

#include "monitor/local_stamp.h"

namespace vestrel {
namespace {

constexpr const char* kFallbackDate = "%m/%d/%y";
constexpr const char* kFallbackTime = "%H:%M:%S";

std::string LocaleText(nl_item item) {
    const char* text = nl_langinfo(item);
    return text != nullptr ? std::string(text) : std::string();
}

void AppendTime(std::string& out, const std::string& format, const std::tm& local) {
    if (format.empty()) return;
    char small[128];
    if (const std::size_t n = std::strftime(small, sizeof small, format.c_str(), &local)) {
        out.append(small, n);
        return;
    }
    // strftime reports 0 both for "too small" and for an empty result, so grow a few times and
    // then accept an empty piece (a format such as "%p" in a locale without AM/PM texts).
    for (std::size_t size = 256; size <= 4096; size *= 2) {
        std::string buffer(size, '\0');
        const std::size_t n = std::strftime(buffer.data(), buffer.size(), format.c_str(), &local);
        if (n > 0) {
            out.append(buffer, 0, n);
            return;
        }
    }
}

}  // namespace

LocalStamp::LocalStamp() : dateFormat_(kFallbackDate), timeFormat_(kFallbackTime) {}

void LocalStamp::ReadUserFormats() {
    std::string date = LocaleText(D_FMT);
    std::string time = LocaleText(T_FMT);
    if (time.empty()) time = LocaleText(T_FMT_AMPM);
    SetFormats(date.empty() ? kFallbackDate : std::move(date),
               time.empty() ? kFallbackTime : std::move(time));
}

void LocalStamp::SetFormats(std::string dateFormat, std::string timeFormat) {
    dateFormat_ = std::move(dateFormat);
    timeFormat_ = std::move(timeFormat);
    cachedStamp_.clear();
}

std::string LocalStamp::Format(std::chrono::system_clock::time_point moment) const {
    const auto seconds = std::chrono::floor<std::chrono::seconds>(moment);
    if (!cachedStamp_.empty() && seconds == cachedSecond_) return cachedStamp_;
    const std::time_t t = std::chrono::system_clock::to_time_t(seconds);
    // tzset first: localtime_r alone may keep the zone it read once, and the program runs for
    // days across zone changes of the machine; a change shows from the next second on.
    tzset();
    std::tm local{};
    localtime_r(&t, &local);

    std::string stamp;
    AppendTime(stamp, dateFormat_, local);
    stamp.push_back(' ');
    AppendTime(stamp, timeFormat_, local);
    cachedSecond_ = seconds;
    cachedStamp_ = stamp;
    return stamp;
}

std::string LocalStamp::Compact(std::chrono::system_clock::time_point moment) {
    const std::time_t t =
        std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(moment));
    tzset();
    std::tm local{};
    localtime_r(&t, &local);
    char text[32];
    const std::size_t n = std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return std::string(text, n);
}

}  // namespace vestrel
