// Datagram contents for the reception tests: every byte value, NUL and 128 to 255 included, in a
// sequence that does not repeat every 256 bytes, so a lost, doubled or shifted block shows.
#pragma once

#include <cstddef>
#include <string>

namespace vestrel::testing {

inline std::string Payload(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i + i / 256) % 256);
    return bytes;
}

}  // namespace vestrel::testing
