// A read-only text pane apart from painting, toolkit-free so that every front-end drives the same
// state: its lines (a view over one TextList), caret, selection, keys, hit testing, widest line.
// Main thread only, like its list; throws nothing but std::bad_alloc.
#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "monitor/block_list.h"
#include "monitor/text_list.h"

namespace vestrel {

// A place between two bytes of the pane's text. Columns count bytes, which are characters in
// Windows-1251: 0 is before the first byte of the line, the line's length after its last.
struct TextPosition {
    std::size_t line = 0;
    std::size_t column = 0;
    friend auto operator<=>(const TextPosition&, const TextPosition&) = default;
};

// The keys a pane cares about, as a front-end maps them from its toolkit's key codes.
enum class PaneKey {
    Left,
    Right,
    Up,
    Down,
    Home,
    End,
    PageUp,
    PageDown,
    A,
    C,
    V,
    X,
    Insert,
    Delete,
    Backspace,
    Enter,
    Character,  // any other key that types a character
    Other,      // Tab, Escape, function keys...: not the pane's business
};

struct KeyStroke {
    PaneKey key = PaneKey::Other;
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
};

enum class KeyOutcome {
    Ignored,  // not a pane command; the front-end passes it on (focus chain, window)
    Moved,    // the caret, the selection or both may have moved
    Copy,     // the front-end puts SelectedText() on the clipboard
    Refused,  // an editing key: consumed, and nothing changes
};

class PaneModel {
public:
    // Horizontal distances, in the units of SetAdvances (1 per byte until it is called).
    using Width = std::int64_t;
    using Advances = std::array<std::int32_t, 256>;
    // Called after the model has followed a change of its list.
    using ChangeListener = std::function<void(const TextList::Change&)>;

    PaneModel();
    ~PaneModel();
    PaneModel(const PaneModel&) = delete;
    PaneModel& operator=(const PaneModel&) = delete;

    // Follows `list` (nullptr: none) from now on. Never touches the previous list, which may be
    // gone already; its later changes are no longer followed.
    void SetList(TextList* list);
    void SetChangeListener(ChangeListener listener);
    // The width of each byte as painted; recomputes the cached widths of all lines.
    void SetAdvances(const Advances& advances);

    std::size_t LineCount() const { return list_ ? list_->Count() : 0; }
    std::string_view Line(std::size_t index) const { return (*list_)[index]; }

    TextPosition Caret() const { return caret_; }
    TextPosition Anchor() const { return anchor_; }
    bool HasSelection() const { return caret_ != anchor_; }
    TextPosition SelectionStart() const { return caret_ < anchor_ ? caret_ : anchor_; }
    TextPosition SelectionEnd() const { return caret_ < anchor_ ? anchor_ : caret_; }

    // The keyboard. `pageLines` is how many whole lines the view shows.
    KeyOutcome Press(const KeyStroke& key, std::size_t pageLines);
    // Whether Press acts on `key` (a front-end claims such keys before shortcuts see them).
    static bool Claims(const KeyStroke& key);

    // The mouse: a click places the caret, shift-click and dragging extend the selection.
    void PlaceCaret(TextPosition at, bool extend);
    // Selects the word (a run of non-blank bytes), or the run of blanks, at `at`.
    void SelectWordAt(TextPosition at);
    void SelectAll();
    void Select(TextPosition anchor, TextPosition caret);

    // The decoded text between two positions, with `lineBreak` between lines.
    std::u16string TextBetween(TextPosition from, TextPosition to,
                               std::u16string_view lineBreak) const;
    std::u16string SelectedText(std::u16string_view lineBreak) const {
        return TextBetween(SelectionStart(), SelectionEnd(), lineBreak);
    }

    // Geometry along a line, in advance units.
    Width LineWidth(std::size_t line) const { return widths_[line]; }
    Width WidestLine() const;
    Width XOf(TextPosition at) const;
    Width Advance(unsigned char byte) const { return advances_[byte]; }
    // The position nearest to `x` on `line`.
    TextPosition PositionAt(std::size_t line, Width x) const;

    // Offsets into the whole text with one character per byte and one between lines, as
    // accessibility clients count. Linear in the number of lines.
    std::size_t OffsetOf(TextPosition at) const;
    TextPosition PositionOfOffset(std::size_t offset) const;
    std::size_t CharacterCount() const;

    TextPosition Clamp(TextPosition at) const;
    TextPosition End() const;
    // The start and end of the word or blank run that holds column `column` of `line`.
    std::pair<std::size_t, std::size_t> WordAt(std::size_t line, std::size_t column) const;

private:
    struct Link;

    void OnChange(const TextList::Change& change);
    Width Measure(std::string_view line) const;
    std::size_t LineLength(std::size_t line) const;
    void MoveCaret(TextPosition to, bool extend);
    void MoveVertically(std::ptrdiff_t lines, bool extend);
    TextPosition StepLeft(TextPosition at) const;
    TextPosition StepRight(TextPosition at) const;
    TextPosition WordLeft(TextPosition at) const;
    TextPosition WordRight(TextPosition at) const;

    TextList* list_ = nullptr;
    // Shared with the list's observer, so a list that outlives the model reaches nobody.
    std::shared_ptr<Link> link_;
    ChangeListener listener_;
    Advances advances_{};
    // Width of every line, saturated; 4 bytes a line, in blocks that also keep their widest, so
    // that a delete anywhere and the widest line cost as little with a million lines as with a
    // thousand.
    BlockList<std::uint32_t, true> widths_;
    TextPosition caret_;
    TextPosition anchor_;
    // Up and Down keep aiming at the x where a run of vertical moves started.
    Width goalX_ = 0;
    bool goalSet_ = false;
};

}  // namespace vestrel
