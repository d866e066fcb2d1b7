// Case-insensitive equality on Windows is the locale's own: CompareStringA with the user's
// default locale and case ignored. The hash is taken over the sort key that LCMapStringA makes
// under the same flags, which is equal for texts that compare equal, so that the lists' index
// finds every entry that the comparison calls equal.
#include <windows.h>

#include <climits>
#include <cstdint>
#include <vector>

#include "monitor/text_compare.h"

namespace vestrel {
namespace {

constexpr DWORD kFlags = NORM_IGNORECASE;

// The Win32 calls take int lengths; list entries are far shorter, and a longer text is cut to
// what the call can take rather than refused.
int Length(std::string_view text) {
    return text.size() > static_cast<std::size_t>(INT_MAX) ? INT_MAX
                                                           : static_cast<int>(text.size());
}

// An empty view may hold no pointer at all; the calls want one.
const char* Data(std::string_view text) { return text.empty() ? "" : text.data(); }

std::uint64_t Fnv1a(std::uint64_t h, const unsigned char* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        h ^= bytes[i];
        h *= 1099511628211ull;
    }
    return h;
}

}  // namespace

bool SameTextIgnoringCase(std::string_view a, std::string_view b) {
    return CompareStringA(LOCALE_USER_DEFAULT, kFlags, Data(a), Length(a), Data(b), Length(b)) ==
           CSTR_EQUAL;
}

std::size_t CaseInsensitiveHash(std::string_view text) {
    std::uint64_t h = 14695981039346656037ull;
    if (text.empty()) return static_cast<std::size_t>(h);
    const int size = LCMapStringA(LOCALE_USER_DEFAULT, LCMAP_SORTKEY | kFlags, text.data(),
                                  Length(text), nullptr, 0);
    if (size <= 0) return static_cast<std::size_t>(h);
    // Sort keys are short for list entries; the buffer lives only for this call.
    std::vector<unsigned char> key(static_cast<std::size_t>(size));
    const int written = LCMapStringA(LOCALE_USER_DEFAULT, LCMAP_SORTKEY | kFlags, text.data(),
                                     Length(text), reinterpret_cast<char*>(key.data()), size);
    if (written <= 0) return static_cast<std::size_t>(h);
    // The key ends with a zero byte; it adds nothing to the hash.
    return static_cast<std::size_t>(Fnv1a(h, key.data(), static_cast<std::size_t>(written)));
}

}  // namespace vestrel
