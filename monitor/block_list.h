// A sequence that grows at its end and shrinks anywhere, as the tracker's lists do, with every
// operation in time logarithmic in its length: the items sit in blocks of at most kBlock, and a
// Fenwick tree over the blocks' sizes finds the block of a position and the position of a block.
// Appending fills the last block; erasing moves at most a block's items and merges a block that
// has become small into a neighbour, so the blocks stay at least a quarter full on average and
// the length never costs a scan. With kTracksMaximum, a tree over the blocks' largest items keeps
// the largest of all at hand (a deleted block maximum costs a scan of its block). Not
// thread-safe; throws only std::bad_alloc.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <iterator>
#include <utility>
#include <vector>

namespace vestrel {

template <class T, bool kTracksMaximum = false>
class BlockList {
public:
    static constexpr std::size_t kBlock = 256;

    std::size_t Size() const { return size_; }
    bool Empty() const { return size_ == 0; }

    void PushBack(T item) {
        if (blocks_.empty() || blocks_.back().size() == kBlock) AddBlock();
        blocks_.back().push_back(std::move(item));
        Add(blocks_.size() - 1, 1);
        ++size_;
        if constexpr (kTracksMaximum) {
            if (blocks_.size() > leaves_) {
                RebuildMaxima();
            } else {
                Raise(blocks_.size() - 1, blocks_.back().back());
            }
        }
    }

    // The item at `index` goes; the ones after it move up by one.
    void Erase(std::size_t index) {
        const auto [block, offset] = Locate(index);
        std::vector<T>& items = blocks_[block];
        bool wasMaximum = false;
        if constexpr (kTracksMaximum) wasMaximum = !(items[offset] < maxima_[leaves_ + block]);
        items.erase(items.begin() + static_cast<std::ptrdiff_t>(offset));
        --size_;
        // Removing or merging a block rebuilds the trees; otherwise one count changes.
        if (items.empty()) {
            RemoveBlock(block);
        } else if (items.size() >= kBlock / 4 || !MergeWithNeighbour(block)) {
            Add(block, -1);
            if constexpr (kTracksMaximum) {
                if (wasMaximum) Rescan(block);
            }
        }
    }

    void Clear() {
        blocks_.clear();
        tree_.clear();
        maxima_.clear();
        leaves_ = 0;
        size_ = 0;
    }

    // The largest item, or T{} when there is none.
    T Maximum() const requires kTracksMaximum { return maxima_.empty() ? T{} : maxima_[1]; }

    // Items that keep a maximum cannot be changed in place.
    T& operator[](std::size_t index) requires(!kTracksMaximum) {
        const auto [block, offset] = Locate(index);
        return blocks_[block][offset];
    }
    const T& operator[](std::size_t index) const {
        const auto [block, offset] = Locate(index);
        return blocks_[block][offset];
    }
    const T& Front() const { return blocks_.front().front(); }
    const T& Back() const { return blocks_.back().back(); }

    // The first position whose item does not satisfy `before`, for a `before` that holds for a
    // leading run of the items and for none after it (a binary search).
    template <class Before>
    std::size_t PartitionPoint(Before before) const {
        // The first block whose last item does not satisfy it holds the point.
        const auto block =
            static_cast<std::size_t>(std::partition_point(blocks_.begin(), blocks_.end(),
                                                          [&](const std::vector<T>& items) {
                                                              return before(items.back());
                                                          }) -
                                     blocks_.begin());
        if (block == blocks_.size()) return size_;
        const std::vector<T>& items = blocks_[block];
        const auto offset = static_cast<std::size_t>(
            std::partition_point(items.begin(), items.end(), before) - items.begin());
        return Prefix(block) + offset;
    }

    // Calls `visit(item)` for the items from `first` (inclusive) to `last` (exclusive), in order.
    template <class Visit>
    void ForEach(std::size_t first, std::size_t last, Visit visit) const {
        if (first >= last) return;
        auto [block, offset] = Locate(first);
        for (std::size_t left = last - first; left > 0; ++block, offset = 0) {
            const std::vector<T>& items = blocks_[block];
            const std::size_t take = std::min(left, items.size() - offset);
            for (std::size_t i = offset; i < offset + take; ++i) visit(items[i]);
            left -= take;
        }
    }

    // The position of the first item that satisfies `match`, or Size() when none does.
    template <class Match>
    std::size_t FindIf(Match match) const {
        std::size_t start = 0;
        for (const std::vector<T>& items : blocks_) {
            const auto found = std::find_if(items.begin(), items.end(), match);
            if (found != items.end())
                return start + static_cast<std::size_t>(found - items.begin());
            start += items.size();
        }
        return size_;
    }

private:
    // The block that holds position `index`, and the position within it.
    std::pair<std::size_t, std::size_t> Locate(std::size_t index) const {
        std::size_t block = 0;  // Fenwick positions count from 1; block k is position k + 1
        for (std::size_t step = std::bit_floor(tree_.size()); step > 0; step >>= 1) {
            if (block + step <= tree_.size() && tree_[block + step - 1] <= index) {
                block += step;
                index -= tree_[block - 1];
            }
        }
        return {block, index};
    }

    // The number of items in the blocks before `block`.
    std::size_t Prefix(std::size_t block) const {
        std::size_t sum = 0;
        for (std::size_t i = block; i > 0; i &= i - 1) sum += tree_[i - 1];
        return sum;
    }

    void Add(std::size_t block, std::ptrdiff_t delta) {
        for (std::size_t i = block + 1; i <= tree_.size(); i += i & (~i + 1)) {
            tree_[i - 1] =
                static_cast<std::size_t>(static_cast<std::ptrdiff_t>(tree_[i - 1]) + delta);
        }
    }

    // An empty block at the end; its node covers the blocks since the previous power of two.
    void AddBlock() {
        blocks_.emplace_back().reserve(kBlock);
        const std::size_t i = blocks_.size();
        tree_.push_back(Prefix(i - 1) - Prefix(i - (i & (~i + 1))));
    }

    void RemoveBlock(std::size_t block) {
        blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(block));
        Rebuild();
        if constexpr (kTracksMaximum) RebuildMaxima();
    }

    // The maxima tree: leaves_ leaves (a power of two, at least the blocks), node 1 its root,
    // node k's children 2k and 2k + 1; blocks beyond the last hold T{}.
    void RebuildMaxima() {
        leaves_ = std::bit_ceil(std::max<std::size_t>(blocks_.size(), 1));
        maxima_.assign(2 * leaves_, T{});
        for (std::size_t b = 0; b < blocks_.size(); ++b) {
            maxima_[leaves_ + b] = *std::max_element(blocks_[b].begin(), blocks_[b].end());
        }
        for (std::size_t k = leaves_ - 1; k > 0; --k) {
            maxima_[k] = std::max(maxima_[2 * k], maxima_[2 * k + 1]);
        }
    }

    // The block's largest item grew to `item` (or stayed).
    void Raise(std::size_t block, const T& item) {
        for (std::size_t k = leaves_ + block; k > 0 && maxima_[k] < item; k /= 2) maxima_[k] = item;
    }

    // The block lost its largest item: find the next and mend the path to the root.
    void Rescan(std::size_t block) {
        std::size_t k = leaves_ + block;
        maxima_[k] = *std::max_element(blocks_[block].begin(), blocks_[block].end());
        for (k /= 2; k > 0; k /= 2) maxima_[k] = std::max(maxima_[2 * k], maxima_[2 * k + 1]);
    }

    // Moves a small block's items into a neighbour they fit in, the smaller one first. Returns
    // whether it did (the tree is then rebuilt).
    bool MergeWithNeighbour(std::size_t block) {
        const std::size_t size = blocks_[block].size();
        const bool hasPrevious = block > 0 && blocks_[block - 1].size() + size <= kBlock;
        const bool hasNext =
            block + 1 < blocks_.size() && blocks_[block + 1].size() + size <= kBlock;
        if (!hasPrevious && !hasNext) return false;
        const bool intoPrevious =
            hasPrevious && (!hasNext || blocks_[block - 1].size() <= blocks_[block + 1].size());
        std::vector<T>& from = blocks_[block];
        if (intoPrevious) {
            std::vector<T>& to = blocks_[block - 1];
            to.insert(to.end(), std::make_move_iterator(from.begin()),
                      std::make_move_iterator(from.end()));
        } else {
            std::vector<T>& to = blocks_[block + 1];
            to.insert(to.begin(), std::make_move_iterator(from.begin()),
                      std::make_move_iterator(from.end()));
        }
        RemoveBlock(block);
        return true;
    }

    void Rebuild() {
        tree_.assign(blocks_.size(), 0);
        for (std::size_t i = 1; i <= tree_.size(); ++i) {
            tree_[i - 1] += blocks_[i - 1].size();
            const std::size_t parent = i + (i & (~i + 1));
            if (parent <= tree_.size()) tree_[parent - 1] += tree_[i - 1];
        }
    }

    std::vector<std::vector<T>> blocks_;
    std::vector<std::size_t> tree_;  // Fenwick tree over the blocks' sizes
    std::vector<T> maxima_;          // kTracksMaximum only
    std::size_t leaves_ = 0;
    std::size_t size_ = 0;
};

}  // namespace vestrel
