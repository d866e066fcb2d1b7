// Equality of list entries: whole texts compared with letter case ignored under the user's locale.
// Pure functions, callable from any thread; never throw. One platform file implements them.
#pragma once

#include <cstddef>
#include <string_view>

namespace vestrel {

// True when the two texts are equal with letter case ignored.
bool SameTextIgnoringCase(std::string_view a, std::string_view b);

// A hash that is equal for any two texts that SameTextIgnoringCase finds equal, so that an
// index keyed by it finds every candidate for "the first equal entry".
std::size_t CaseInsensitiveHash(std::string_view text);

}  // namespace vestrel
