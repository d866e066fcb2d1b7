#include "monitor/text_list.h"

#include <algorithm>
#include <cstring>

#include "monitor/text_compare.h"

namespace vestrel {

void TextList::Append(std::string_view text) {
    Entry entry{std::make_unique_for_overwrite<char[]>(text.size()), text.size()};
    std::memcpy(entry.bytes.get(), text.data(), text.size());
    if (indexed_) {
        const std::uint64_t id = next_id_++;
        index_.emplace(CaseInsensitiveHash(text), id);
        ids_.push_back(id);
    }
    entries_.push_back(std::move(entry));
    Notify(Change::Kind::Append, entries_.size() - 1);
}

std::optional<std::size_t> TextList::Find(std::string_view text) const {
    if (!indexed_) {
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            if (SameTextIgnoringCase(entries_[i].View(), text)) return i;
        }
        return std::nullopt;
    }
    std::optional<std::size_t> first;
    auto [it, end] = index_.equal_range(CaseInsensitiveHash(text));
    for (; it != end; ++it) {
        const std::size_t pos = PositionOf(it->second);
        if ((!first || pos < *first) && SameTextIgnoringCase(entries_[pos].View(), text)) {
            first = pos;
        }
    }
    return first;
}

void TextList::Delete(std::size_t index) {
    if (indexed_) {
        const std::uint64_t id = ids_[index];
        auto [it, end] = index_.equal_range(CaseInsensitiveHash(entries_[index].View()));
        for (; it != end; ++it) {
            if (it->second == id) {
                index_.erase(it);
                break;
            }
        }
        ids_.erase(ids_.begin() + static_cast<std::ptrdiff_t>(index));
    }
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(index));
    Notify(Change::Kind::Delete, index);
}

std::vector<std::string> TextList::Entries() const {
    std::vector<std::string> copy;
    copy.reserve(entries_.size());
    for (const Entry& entry : entries_) copy.emplace_back(entry.View());
    return copy;
}

std::size_t TextList::PositionOf(std::uint64_t id) const {
    // Ids only grow, so when the first and last are as far apart as the count allows, no id is
    // missing in between and the position is a subtraction: always so for lists that never delete.
    if (ids_.back() - ids_.front() == ids_.size() - 1)
        return static_cast<std::size_t>(id - ids_.front());
    return static_cast<std::size_t>(std::lower_bound(ids_.begin(), ids_.end(), id) - ids_.begin());
}

void TextList::Notify(Change::Kind kind, std::size_t index) const {
    if (observer_) observer_(Change{kind, index});
}

}  // namespace vestrel
