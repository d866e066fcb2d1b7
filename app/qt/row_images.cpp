/*
 * Pairs a hash map of pictures with a list of pointers to its keys, most recently used first. Keep
 * evicts from the list's back until the new picture fits. A pointer from Find holds only until
 * Keep or Clear drops its entry.
 */
#include "app/qt/row_images.h"

#include <utility>

namespace vestrel {

namespace {

// Lines remembered as painted once: many more than a pane's pictures, few bytes each.
constexpr std::size_t kPaintedLines = 8192;

std::size_t BytesOf(const QImage& image) { return static_cast<std::size_t>(image.sizeInBytes()); }

}  // namespace

const QImage* TRowImages::Find(std::string_view text) {
    const auto found = images_.find(text);
    if (found == images_.end()) return nullptr;
    // Moves the node to the front without invalidating the iterator the entry holds.
    uses_.splice(uses_.begin(), uses_, found->second.use);
    return &found->second.image;
}

bool TRowImages::PaintedBefore(std::string_view text) {
    if (painted_.size() >= kPaintedLines) painted_.clear();
    // Only hashes are stored: a collision merely reports a line as painted one paint early.
    return !painted_.insert(Hash{}(text)).second;
}

void TRowImages::Keep(std::string_view text, QImage image) {
    const std::size_t bytes = BytesOf(image);
    if (bytes > budget_) return;
    if (const auto found = images_.find(text); found != images_.end()) {
        bytes_ -= BytesOf(found->second.image);
        uses_.erase(found->second.use);
        images_.erase(found);
    }
    while (!uses_.empty() && bytes_ + bytes > budget_) {
        const auto oldest = images_.find(*uses_.back());
        bytes_ -= BytesOf(oldest->second.image);
        uses_.pop_back();
        images_.erase(oldest);
    }
    const auto [at, added] = images_.emplace(std::string(text), Entry{std::move(image), {}});
    // Map keys keep their address through a rehash, so the list may point at them.
    uses_.push_front(&at->first);
    at->second.use = uses_.begin();
    bytes_ += bytes;
}

void TRowImages::Clear() {
    images_.clear();
    uses_.clear();
    painted_.clear();
    bytes_ = 0;
}

}  // namespace vestrel
