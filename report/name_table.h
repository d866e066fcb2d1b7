// Numbers the point names, MACs or notes of a file. Two spellings that differ only in letter case
// (or in the encoding the line was written in) get one number, and the first spelling seen is the
// one shown. Memory grows with the names, not with the lines: a repeated spelling costs one
// lookup and no allocation.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "report/text.h"

namespace vestrel::report {

class NameTable {
public:
    // `foldCase` false keeps spellings apart that differ in letter case only.
    explicit NameTable(bool foldCase = true) : fold_case_(foldCase) {}

    std::size_t Intern(std::string_view bytes, TextEncoding encoding);
    // From here on, each name is shown as next seen: a second reading in the history's order
    // spells a name as its first line does, whatever order the first reading took the files in.
    void SpellAnew() { respell_.assign(names_.size(), true); }

    std::size_t Size() const { return names_.size(); }
    const std::string& Name(std::size_t id) const { return names_[id]; }  // UTF-8
    // What names are ordered and matched by.
    const std::string& Key(std::size_t id) const { return keys_[id]; }

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const {
            return std::hash<std::string_view>{}(s);
        }
    };
    using Index = std::unordered_map<std::string, std::size_t, Hash, std::equal_to<>>;

    bool fold_case_;
    Index by_bytes_;  // the encoding's mark, then the bytes as written
    Index by_key_;
    std::vector<std::string> names_;
    std::vector<std::string> keys_;
    std::vector<bool> respell_;  // by id: the name takes its next sighting's spelling
    std::string scratch_;
};

}  // namespace vestrel::report
