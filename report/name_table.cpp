/*
 * Looks a spelling up by its raw bytes first; on a miss it decodes and folds the name, finds or
 * adds its number by that key, and remembers the bytes for next time.
 */
#include "report/name_table.h"

#include <utility>

namespace vestrel::report {

std::size_t NameTable::Intern(std::string_view bytes, TextEncoding encoding) {
    // The mark keeps equal bytes in two encodings apart, as they can decode to different names.
    scratch_.assign(1, encoding == TextEncoding::Utf8 ? 'u' : 'w');
    scratch_.append(bytes);
    if (const auto found = by_bytes_.find(scratch_); found != by_bytes_.end()) {
        const std::size_t id = found->second;
        // Ids added after SpellAnew lie past the end of respell_ and keep their first spelling.
        if (id < respell_.size() && respell_[id]) {
            names_[id] = DecodeToUtf8(bytes, encoding);
            respell_[id] = false;
        }
        return id;
    }
    std::string name = DecodeToUtf8(bytes, encoding);
    std::string key = fold_case_ ? FoldCase(name) : name;
    auto [entry, added] = by_key_.try_emplace(key, names_.size());
    const std::size_t id = entry->second;
    if (added) {
        names_.push_back(std::move(name));
        keys_.push_back(std::move(key));
    } else if (id < respell_.size() && respell_[id]) {
        names_[id] = std::move(name);
        respell_[id] = false;
    }
    by_bytes_.emplace(scratch_, id);
    return id;
}

}  // namespace vestrel::report
