#include "monitor/text_list.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "monitor/text_compare.h"

namespace vestrel {

void TextList::Append(std::string_view text) {
    Entry entry{std::make_unique_for_overwrite<char[]>(text.size()), text.size()};
    std::memcpy(entry.bytes.get(), text.data(), text.size());
    if (indexed_) {
        const std::uint64_t id = nextId_++;
        Insert(Slot{id, CaseInsensitiveHash(text)});
        ids_.PushBack(id);
    }
    entries_.PushBack(std::move(entry));
    Notify(Change::Kind::Append, entries_.Size() - 1);
}

std::optional<std::size_t> TextList::Find(std::string_view text) const {
    if (!indexed_) {
        const std::size_t at = entries_.FindIf(
            [text](const Entry& entry) { return SameTextIgnoringCase(entry.View(), text); });
        if (at == entries_.Size()) return std::nullopt;
        return at;
    }
    std::optional<std::size_t> first;
    if (slots_.empty()) return first;
    const std::uint64_t hash = CaseInsensitiveHash(text);
    const std::size_t mask = slots_.size() - 1;
    // Every entry with this hash sits between its home slot and the next free one.
    for (std::size_t i = HomeOf(hash); slots_[i].id != kFree; i = (i + 1) & mask) {
        if (slots_[i].hash != hash) continue;
        const std::size_t pos = PositionOf(slots_[i].id);
        if ((!first || pos < *first) && SameTextIgnoringCase(entries_[pos].View(), text)) {
            first = pos;
        }
    }
    return first;
}

void TextList::Delete(std::size_t index) {
    if (indexed_) {
        Erase(CaseInsensitiveHash(entries_[index].View()), ids_[index]);
        ids_.Erase(index);
    }
    entries_.Erase(index);
    Notify(Change::Kind::Delete, index);
}

std::size_t TextList::HomeOf(std::uint64_t hash) const {
    // Fibonacci hashing: the top bits of the product depend on every bit of the hash.
    return static_cast<std::size_t>((hash * 0x9E3779B97F4A7C15ull) >> (64 - slotBits_));
}

void TextList::Insert(Slot slot) {
    if ((ids_.Size() + 1) * 2 > slots_.size()) {
        std::vector<Slot> old(std::max<std::size_t>(16, slots_.size() * 2), Slot{kFree, 0});
        old.swap(slots_);
        slotBits_ = std::countr_zero(slots_.size());
        for (const Slot& kept : old) {
            if (kept.id != kFree) Insert(kept);
        }
    }
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = HomeOf(slot.hash);
    while (slots_[i].id != kFree) i = (i + 1) & mask;
    slots_[i] = slot;
}

void TextList::Erase(std::uint64_t hash, std::uint64_t id) {
    const std::size_t mask = slots_.size() - 1;
    std::size_t hole = HomeOf(hash);
    while (slots_[hole].id != id) hole = (hole + 1) & mask;
    // Close the gap: a later slot of the run moves into the hole unless its home lies after the
    // hole (cyclically), where a find starting at that home would no longer pass the hole.
    for (std::size_t next = (hole + 1) & mask; slots_[next].id != kFree; next = (next + 1) & mask) {
        const std::size_t home = HomeOf(slots_[next].hash);
        const bool stays =
            hole <= next ? (hole < home && home <= next) : (hole < home || home <= next);
        if (stays) continue;
        slots_[hole] = slots_[next];
        hole = next;
    }
    slots_[hole] = Slot{kFree, 0};
}

std::vector<std::string> TextList::Entries() const {
    std::vector<std::string> copy;
    copy.reserve(entries_.Size());
    entries_.ForEach(0, entries_.Size(),
                     [&](const Entry& entry) { copy.emplace_back(entry.View()); });
    return copy;
}

std::size_t TextList::PositionOf(std::uint64_t id) const {
    // Ids only grow, so when the first and last are as far apart as the count allows, no id is
    // missing in between and the position is a subtraction: always so for lists that never delete.
    const std::uint64_t front = ids_.Front();
    if (ids_.Back() - front == ids_.Size() - 1) return static_cast<std::size_t>(id - front);
    return ids_.PartitionPoint([id](std::uint64_t other) { return other < id; });
}

void TextList::Notify(Change::Kind kind, std::size_t index) const {
    if (observer_) observer_(Change{kind, index});
}

}  // namespace vestrel
