// The pictures of a text pane's rows, kept by the text of their line: a row that shows a line
// painted before is copied from its picture instead of drawn glyph by glyph again. A line gets a
// picture from its second paint on (a line of the event log shows once, as it comes), and the
// pictures kept stay within a budget of bytes, the least recently used going first. Every
// picture is of one look (the pane's colours, font, width and scroll across): the pane empties
// the store when that changes. Main thread only; throws only std::bad_alloc.
#pragma once

#include <QImage>
#include <cstddef>
#include <cstdint>
#include <list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace vestrel {

class TRowImages {
public:
    explicit TRowImages(std::size_t budgetBytes) : budget_(budgetBytes) {}

    // The picture of `text`, or nullptr; a picture found is the most recently used.
    const QImage* Find(std::string_view text);
    // Records a paint of `text` without a picture; true if it was painted before since the store
    // was last emptied, so that it is worth one.
    bool PaintedBefore(std::string_view text);
    // Keeps `image` as the picture of `text`; one larger than the whole budget is not kept.
    void Keep(std::string_view text, QImage image);
    void Clear();

    std::size_t Count() const { return images_.size(); }
    std::size_t Bytes() const { return bytes_; }

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const {
            return std::hash<std::string_view>{}(text);
        }
    };
    struct Entry {
        QImage image;
        std::list<const std::string*>::iterator use;
    };

    std::size_t budget_;
    std::size_t bytes_ = 0;
    std::unordered_map<std::string, Entry, Hash, std::equal_to<>> images_;
    std::list<const std::string*> uses_;  // most recent first
    // Hashes of the lines painted without a picture; bounded, emptied when full.
    std::unordered_set<std::size_t> painted_;
};

}  // namespace vestrel
