// A whole file's bytes, as they are on disk (no line-end translation); empty when it cannot be
// read. Portable.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace vestrel::testing {

inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace vestrel::testing
