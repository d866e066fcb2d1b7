// The stamp on Windows: GetDateFormatA with the user's short date and GetTimeFormatA with the
// user's long time format, asked at every message, so that a change of the regional settings
// applies to the next message without a restart. Explicit pictures replace them in tests.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>

#include "monitor/local_stamp.h"

namespace vestrel {
namespace {

SYSTEMTIME LocalTimeOf(std::chrono::system_clock::time_point moment) {
    using namespace std::chrono;
    const auto seconds = floor<std::chrono::seconds>(moment);
    // FILETIME counts 100 ns steps from 1601-01-01; the system clock counts from 1970-01-01.
    constexpr std::int64_t kEpochOffset = 116444736000000000LL;
    const std::int64_t ticks = seconds.time_since_epoch().count() * 10000000LL + kEpochOffset;
    FILETIME utcFile;
    utcFile.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFF);
    utcFile.dwHighDateTime = static_cast<DWORD>(static_cast<std::uint64_t>(ticks) >> 32);
    SYSTEMTIME utc{};
    SYSTEMTIME local{};
    // The zone's rule for that moment, daylight saving included, not the offset of today.
    if (!FileTimeToSystemTime(&utcFile, &utc) ||
        !SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local)) {
        GetLocalTime(&local);
        local.wMilliseconds = 0;
    }
    return local;
}

template <typename Call>
void AppendFormatted(std::string& out, Call call) {
    const int size = call(nullptr, 0);
    if (size <= 1) return;  // the count includes the terminating zero
    std::string piece(static_cast<std::size_t>(size), '\0');
    const int written = call(piece.data(), size);
    if (written <= 1) return;
    out.append(piece.data(), static_cast<std::size_t>(written - 1));
}

}  // namespace

LocalStamp::LocalStamp() = default;

void LocalStamp::ReadUserFormats() {
    dateFormat_.clear();
    timeFormat_.clear();
}

void LocalStamp::SetFormats(std::string dateFormat, std::string timeFormat) {
    dateFormat_ = std::move(dateFormat);
    timeFormat_ = std::move(timeFormat);
}

std::string LocalStamp::Format(std::chrono::system_clock::time_point moment) const {
    const SYSTEMTIME local = LocalTimeOf(moment);
    const char* datePicture = dateFormat_.empty() ? nullptr : dateFormat_.c_str();
    const char* timePicture = timeFormat_.empty() ? nullptr : timeFormat_.c_str();
    // DATE_SHORTDATE only without a picture of our own: the two exclude each other.
    const DWORD dateFlags = datePicture ? 0 : DATE_SHORTDATE;

    std::string stamp;
    AppendFormatted(stamp, [&](char* buffer, int size) {
        return GetDateFormatA(LOCALE_USER_DEFAULT, dateFlags, &local, datePicture, buffer, size);
    });
    stamp.push_back(' ');
    AppendFormatted(stamp, [&](char* buffer, int size) {
        return GetTimeFormatA(LOCALE_USER_DEFAULT, 0, &local, timePicture, buffer, size);
    });
    return stamp;
}

std::string LocalStamp::Compact(std::chrono::system_clock::time_point moment) {
    const SYSTEMTIME local = LocalTimeOf(moment);
    char text[32];
    std::snprintf(text, sizeof text, "%04u%02u%02u-%02u%02u%02u", local.wYear, local.wMonth,
                  local.wDay, local.wHour, local.wMinute, local.wSecond);
    return text;
}

}  // namespace vestrel
