// The stamp on Windows: GetDateFormatW with the user's short date and GetTimeFormatW with the
// user's long time format. Asked once a second: under Wine each asking reads the formats from the
// registry, a round trip to the Wine server, and events come by the thousand within a second. A
// change of the regional settings applies to the next message all the same: the window reads the
// formats again when the system announces the change (ReadUserFormats forgets the kept stamp),
// and a change made without that announcement shows from the next second on. Explicit pictures
// replace the user's formats in tests. The
// wide calls and our own conversion to Windows-1251, not the ANSI calls: those answer in the
// system's code page, which on a Japanese or Chinese system is no Windows-1251; a piece the code
// page cannot spell is written in numbers instead.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

#include "monitor/cp1251.h"
#include "monitor/local_stamp.h"
#include "monitor/local_stamp_numeric.h"
#include "monitor/system_text_win32.h"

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
std::wstring Formatted(Call call) {
    const int size = call(nullptr, 0);
    if (size <= 1) return {};  // the count includes the terminating zero
    std::wstring piece(static_cast<std::size_t>(size), L'\0');
    const int written = call(piece.data(), size);
    if (written <= 1) return {};
    piece.resize(static_cast<std::size_t>(written - 1));
    return piece;
}

std::wstring UserPicture(LCTYPE type) {
    return Formatted([&](wchar_t* buffer, int size) {
        return GetLocaleInfoW(LOCALE_USER_DEFAULT, type, buffer, size);
    });
}

// The fields of a GetDateFormat or GetTimeFormat picture; quoted text is literal.
void ReadPicture(const std::wstring& picture, stamp_numeric::Pattern& pattern) {
    using stamp_numeric::Field;
    bool quoted = false;
    for (std::size_t i = 0; i < picture.size(); ++i) {
        const wchar_t c = picture[i];
        if (c == L'\'') {
            if (quoted && i + 1 < picture.size() && picture[i + 1] == L'\'') {
                pattern.Literal('\'');
                ++i;
            } else {
                quoted = !quoted;
            }
            continue;
        }
        std::size_t run = 1;
        while (i + run < picture.size() && picture[i + run] == c) ++run;
        const bool field =
            !quoted && std::wstring_view(L"dMyHhmsgt").find(c) != std::wstring_view::npos;
        if (!field) {
            pattern.Literal(c < 0x80 ? static_cast<char>(c) : stamp_numeric::Pattern::kForeign);
            continue;
        }
        i += run - 1;
        switch (c) {
            case L'd':
                if (run <= 2)
                    pattern.Add(Field::Day);
                else
                    pattern.Literal(stamp_numeric::Pattern::kForeign);  // the weekday
                break;
            case L'M':
                pattern.Add(Field::Month);
                break;
            case L'y':
                pattern.Add(Field::Year);
                break;
            case L'H':
            case L'h':
                pattern.Add(Field::Hour);
                break;
            case L'm':
                pattern.Add(Field::Minute);
                break;
            case L's':
                pattern.Add(Field::Second);
                break;
            default:
                pattern.Literal(stamp_numeric::Pattern::kForeign);
                break;  // era, AM/PM
        }
    }
}

// One piece of the stamp in Windows-1251: the settings' text when the code page can spell it,
// else numbers in the order of `picture`.
void AppendPiece(std::string& out, const std::wstring& text, const std::wstring& picture,
                 const SYSTEMTIME& local, bool date) {
    const std::u16string_view wide(reinterpret_cast<const char16_t*>(text.data()), text.size());
    if (auto encoded = cp1251::Encode(wide)) {
        out += *encoded;
        return;
    }
    stamp_numeric::Pattern pattern;
    ReadPicture(picture, pattern);
    const stamp_numeric::Moment moment{local.wYear, local.wMonth,  local.wDay,
                                       local.wHour, local.wMinute, local.wSecond};
    out += date ? stamp_numeric::Date(pattern, moment) : stamp_numeric::Time(pattern, moment);
}

}  // namespace

LocalStamp::LocalStamp() = default;

void LocalStamp::ReadUserFormats() { SetFormats({}, {}); }

std::string LocalStamp::Compose(std::chrono::sys_seconds second) const {
    const SYSTEMTIME local = LocalTimeOf(second);
    // Pictures of our own are given in the system's code page, as the tests give them.
    const std::wstring datePicture = SystemText(dateFormat_);
    const std::wstring timePicture = SystemText(timeFormat_);
    // DATE_SHORTDATE only without a picture of our own: the two exclude each other.
    const DWORD dateFlags = datePicture.empty() ? DATE_SHORTDATE : 0;

    const std::wstring date = Formatted([&](wchar_t* buffer, int size) {
        return GetDateFormatW(LOCALE_USER_DEFAULT, dateFlags, &local,
                              datePicture.empty() ? nullptr : datePicture.c_str(), buffer, size);
    });
    const std::wstring time = Formatted([&](wchar_t* buffer, int size) {
        return GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &local,
                              timePicture.empty() ? nullptr : timePicture.c_str(), buffer, size);
    });
    std::string stamp;
    AppendPiece(stamp, date, datePicture.empty() ? UserPicture(LOCALE_SSHORTDATE) : datePicture,
                local, true);
    stamp.push_back(' ');
    AppendPiece(stamp, time, timePicture.empty() ? UserPicture(LOCALE_STIMEFORMAT) : timePicture,
                local, false);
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
