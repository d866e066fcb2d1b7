// SHA-256 (FIPS 180-4) of a text, written in base64: what a content security policy names an
// inline script by ('sha256-...'), so that the page allows its own scripts and nothing else.
// Pure functions; nothing throws beyond std::bad_alloc.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace vestrel::report {

std::array<std::uint8_t, 32> Sha256(std::string_view bytes);

std::string Base64(const std::uint8_t* bytes, std::size_t size);

// "'sha256-<base64>'" for a script's text exactly as it stands between its tags.
std::string ScriptHashSource(std::string_view script);

}  // namespace vestrel::report
