// An ordered list of whole text entries, changed only by append and by delete at a position.
// Find gives the first entry equal with letter case ignored; a searchable list keeps a hash index
// so that find costs the same with a million entries as with ten. The entries sit in a BlockList,
// so a delete in the middle and a look at a position cost about as much with a million entries
// as with a thousand. Main thread only; no locks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "monitor/block_list.h"

namespace vestrel {

class TextList {
public:
    struct Change {
        enum class Kind { Append, Delete };
        Kind kind;
        std::size_t index;  // position of the appended entry, or of the deleted one
    };
    // Called after every change, at the moment it happens, before the next one.
    using Observer = std::function<void(const Change&)>;

    // A list that is never searched (the event log) keeps no index.
    enum class Search { Indexed, None };

    explicit TextList(Search search = Search::Indexed) : indexed_(search == Search::Indexed) {}

    void Append(std::string_view text);
    // Position of the first entry that equals `text` with letter case ignored.
    std::optional<std::size_t> Find(std::string_view text) const;
    void Delete(std::size_t index);

    std::size_t Count() const { return entries_.Size(); }
    bool Empty() const { return entries_.Empty(); }
    // Valid until the entry is deleted.
    std::string_view operator[](std::size_t index) const { return entries_[index].View(); }
    // Calls `visit(entry)` with the entries from `first` up to `last` (exclusive), in order, at
    // less cost than a look at each position.
    template <class Visit>
    void ForEach(std::size_t first, std::size_t last, Visit visit) const {
        entries_.ForEach(first, last, [&](const Entry& entry) { visit(entry.View()); });
    }
    // A copy of all entries in order, for checks.
    std::vector<std::string> Entries() const;

    void SetObserver(Observer observer) { observer_ = std::move(observer); }

private:
    void Notify(Change::Kind kind, std::size_t index) const;
    std::size_t PositionOf(std::uint64_t id) const;

    // An entry's bytes in a block of their own, held by two words, which is what a delete moves.
    struct Entry {
        std::unique_ptr<char[]> bytes;
        std::size_t size = 0;
        std::string_view View() const { return {bytes.get(), size}; }
    };

    bool indexed_;
    BlockList<Entry> entries_;
    // Indexed lists only. Every entry gets an id that grows with each append; since entries are
    // only appended at the end, ids_ stays sorted and an id's position is a binary search away
    // (a subtraction while nothing was deleted), which keeps the index valid across deletes
    // without renumbering.
    BlockList<std::uint64_t> ids_;
    // The index: an open-addressing table of (id, case-insensitive hash), at most half full, so
    // that a find reads one or two neighbouring slots instead of following a chain of nodes.
    struct Slot {
        std::uint64_t id;
        std::uint64_t hash;
    };
    static constexpr std::uint64_t kFree = ~std::uint64_t{0};
    std::size_t HomeOf(std::uint64_t hash) const;
    void Insert(Slot slot);
    void Erase(std::uint64_t hash, std::uint64_t id);
    std::vector<Slot> slots_;
    int slotBits_ = 0;
    std::uint64_t nextId_ = 0;
    Observer observer_;
};

}  // namespace vestrel
