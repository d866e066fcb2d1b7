// The user's formats outside Windows come from the LC_TIME locale that the program set at start.
// The file is Windows-1251: a piece in the locale's character set is converted with iconv, and a
// piece it cannot spell is written in numbers instead.
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <utility>

#include "monitor/local_stamp.h"
#include "monitor/local_stamp_numeric.h"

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

// The LC_TIME locale's character set and iconv's converter from it to Windows-1251, made once
// for each locale the stamp meets rather than once a stamp.
struct StampConverter {
    explicit StampConverter(std::string name) : locale(std::move(name)) {
        const locale_t time = newlocale(LC_CTYPE_MASK, locale.c_str(), nullptr);
        if (time == nullptr) {
            codeset = nl_langinfo(CODESET);
        } else {
            codeset = nl_langinfo_l(CODESET, time);
            freelocale(time);
        }
        if (codeset != "CP1251") convert = iconv_open("CP1251", codeset.c_str());
    }
    ~StampConverter() {
        if (Opened()) iconv_close(convert);
    }
    StampConverter(const StampConverter&) = delete;
    StampConverter& operator=(const StampConverter&) = delete;

    bool Opened() const { return convert != reinterpret_cast<iconv_t>(-1); }

    std::string locale;  // the LC_TIME locale's name it was made for
    std::string codeset;
    iconv_t convert = reinterpret_cast<iconv_t>(-1);  // none when the text is CP1251 already
};

namespace {

// The converter for the LC_TIME locale in force now: the kept one, or a new one after a change.
StampConverter& ConverterForLocale(std::shared_ptr<StampConverter>& kept) {
    const char* name = std::setlocale(LC_TIME, nullptr);
    const std::string locale = name != nullptr ? name : "C";
    if (!kept || kept->locale != locale) kept = std::make_shared<StampConverter>(locale);
    return *kept;
}

// `text` in Windows-1251; false when it holds a character that the code page lacks (or that the
// locale's own character set does not define).
bool ToWindows1251(std::string& text, std::shared_ptr<StampConverter>& kept) {
    if (std::all_of(text.begin(), text.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        return true;
    }
    StampConverter& converter = ConverterForLocale(kept);
    if (converter.codeset == "CP1251") return true;
    if (!converter.Opened()) return false;
    // Back to the initial state, which a conversion that failed half-way may have left.
    iconv(converter.convert, nullptr, nullptr, nullptr, nullptr);
    std::string out(text.size(), '\0');  // never longer: one byte a character
    char* in = text.data();
    std::size_t inLeft = text.size();
    char* to = out.data();
    std::size_t outLeft = out.size();
    const std::size_t done = iconv(converter.convert, &in, &inLeft, &to, &outLeft);
    if (done == static_cast<std::size_t>(-1) || inLeft != 0) return false;
    out.resize(out.size() - outLeft);
    text = std::move(out);
    return true;
}

// The fields of a strftime pattern, with the composite conversions spelled out.
void ReadPattern(const std::string& format, stamp_numeric::Pattern& pattern) {
    using stamp_numeric::Field;
    for (std::size_t i = 0; i < format.size(); ++i) {
        const char c = format[i];
        if (c != '%') {
            pattern.Literal(
                static_cast<unsigned char>(c) < 0x80 ? c : stamp_numeric::Pattern::kForeign);
            continue;
        }
        // Flags, a width and the E or O modifier say how, not what.
        while (i + 1 < format.size() && std::strchr("_-0^#0123456789EO", format[i + 1])) ++i;
        if (++i >= format.size()) break;
        switch (format[i]) {
            case 'd':
            case 'e':
                pattern.Add(Field::Day);
                break;
            case 'm':
            case 'b':
            case 'B':
            case 'h':
                pattern.Add(Field::Month);
                break;
            case 'Y':
            case 'y':
            case 'G':
            case 'g':
                pattern.Add(Field::Year);
                break;
            case 'H':
            case 'k':
            case 'I':
            case 'l':
                pattern.Add(Field::Hour);
                break;
            case 'M':
                pattern.Add(Field::Minute);
                break;
            case 'S':
                pattern.Add(Field::Second);
                break;
            case 'D':
                ReadPattern("%m/%d/%y", pattern);
                break;
            case 'F':
                ReadPattern("%Y-%m-%d", pattern);
                break;
            case 'T':
                ReadPattern("%H:%M:%S", pattern);
                break;
            case 'R':
                ReadPattern("%H:%M", pattern);
                break;
            case 'r':
                ReadPattern("%I:%M:%S %p", pattern);
                break;
            case '%':
                pattern.Literal('%');
                break;
            default:
                pattern.Literal(stamp_numeric::Pattern::kForeign);
                break;  // a word
        }
    }
}

// One piece of the stamp: the locale's own text when Windows-1251 can spell it, else numbers.
void AppendPiece(std::string& out, const std::string& format, const std::tm& local, bool date,
                 std::shared_ptr<StampConverter>& converter) {
    std::string piece;
    AppendTime(piece, format, local);
    if (!ToWindows1251(piece, converter)) {
        stamp_numeric::Pattern pattern;
        ReadPattern(format, pattern);
        const stamp_numeric::Moment moment{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                                           local.tm_hour,        local.tm_min,     local.tm_sec};
        piece = date ? stamp_numeric::Date(pattern, moment) : stamp_numeric::Time(pattern, moment);
    }
    out += piece;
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

std::string LocalStamp::Compose(std::chrono::sys_seconds second) const {
    const std::time_t t = std::chrono::system_clock::to_time_t(second);
    // tzset first: localtime_r alone may keep the zone it read once, and the program runs for
    // days across zone changes of the machine; a change shows from the next second on.
    tzset();
    std::tm local{};
    localtime_r(&t, &local);

    std::string stamp;
    AppendPiece(stamp, dateFormat_, local, true, converter_);
    stamp.push_back(' ');
    AppendPiece(stamp, timeFormat_, local, false, converter_);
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
