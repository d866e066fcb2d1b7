/*
 * Keeps the caret, the selection and the pixel width of each line for a read-only view of a
 * TextList, without drawing anything. SetList attaches the list and measures it; from then on each
 * change reaches OnChange, which brings widths and caret into step before it tells the listener.
 * Keys enter through Press, which moves the caret or tells the caller what to do. The selection is
 * the span between anchor_ and caret_, and positions count bytes, one per character. widths_ must
 * hold one entry per list line, in the same order.
 */
#include "app/pane_model.h"

#include <algorithm>
#include <limits>
#include <optional>

#include "monitor/cp1251.h"

namespace vestrel {

// Shared by the model and the observer it leaves with the list. The observer can outlive the model
// or its interest in that list; a null `model` then turns its calls into nothing.
struct PaneModel::Link {
    PaneModel* model = nullptr;
};

namespace {

// Space, no-break space and the bytes painted as placeholders separate words.
bool IsBlank(unsigned char byte) { return byte == ' ' || byte == 0xA0 || cp1251::IsControl(byte); }

}  // namespace

// Until SetAdvances is called, each character is one unit wide, so a line's width is its length.
PaneModel::PaneModel() { advances_.fill(1); }

PaneModel::~PaneModel() {
    if (link_) link_->model = nullptr;
}

// The old list keeps its observer, which is disarmed through the link rather than removed. With a
// null list the model is left empty and detached.
void PaneModel::SetList(TextList* list) {
    if (link_) link_->model = nullptr;
    link_.reset();
    list_ = list;
    caret_ = anchor_ = TextPosition{};
    goalSet_ = false;
    widths_.Clear();
    if (!list_) return;
    list_->ForEach(0, list_->Count(), [this](std::string_view line) {
        widths_.PushBack(static_cast<std::uint32_t>(Measure(line)));
    });
    // A fresh link for each attachment: reusing the old one would bring the previous list's
    // observer back to life.
    link_ = std::make_shared<Link>(Link{this});
    list_->SetObserver([link = link_](const TextList::Change& change) {
        if (link->model) link->model->OnChange(change);
    });
}

void PaneModel::SetChangeListener(ChangeListener listener) { listener_ = std::move(listener); }

// Stored widths are sums of the old advances, so each line has to be measured again.
void PaneModel::SetAdvances(const Advances& advances) {
    advances_ = advances;
    widths_.Clear();
    if (!list_) return;
    list_->ForEach(0, list_->Count(), [this](std::string_view line) {
        widths_.PushBack(static_cast<std::uint32_t>(Measure(line)));
    });
}

// The sum is capped at the largest 32-bit value, so the callers' casts to the stored type lose
// nothing.
PaneModel::Width PaneModel::Measure(std::string_view line) const {
    Width w = 0;
    for (char c : line) w += advances_[static_cast<unsigned char>(c)];
    return std::min<Width>(w, std::numeric_limits<std::uint32_t>::max());
}

// Runs after the list has changed, so `count` is already the new number of lines. With 3 widths
// held, an append must come with index 3 and count 4; with 4 held, a deletion must leave count 3.
// Only then is a single width added or erased.
void PaneModel::OnChange(const TextList::Change& change) {
    const std::size_t count = list_->Count();
    if (change.kind == TextList::Change::Kind::Append && change.index == widths_.Size() &&
        count == widths_.Size() + 1) {
        widths_.PushBack(static_cast<std::uint32_t>(Measure(Line(change.index))));
    } else if (change.kind == TextList::Change::Kind::Delete && change.index < widths_.Size() &&
               count + 1 == widths_.Size()) {
        widths_.Erase(change.index);
    } else {
        // Out of step with the list (a change the model missed): measure everything again.
        SetAdvances(advances_);
    }

    // The caret goes to the start of the changed line or, after a deletion at the end, of the line
    // that is now last. Any selection is dropped, as its positions may no longer fit the text.
    if (change.index < count) {
        caret_ = TextPosition{change.index, 0};
    } else {
        caret_ = count == 0 ? TextPosition{} : TextPosition{count - 1, 0};
    }
    anchor_ = caret_;
    goalSet_ = false;
    // Last, so that the listener finds widths and caret already matching the list.
    if (listener_) listener_(change);
}

PaneModel::Width PaneModel::WidestLine() const { return widths_.Maximum(); }

std::size_t PaneModel::LineLength(std::size_t line) const {
    return line < LineCount() ? Line(line).size() : 0;
}

// The line is limited first, because the column's limit depends on it. A column equal to the
// line's length is valid and stands after the last character.
TextPosition PaneModel::Clamp(TextPosition at) const {
    const std::size_t count = LineCount();
    if (count == 0) return TextPosition{};
    at.line = std::min(at.line, count - 1);
    at.column = std::min(at.column, Line(at.line).size());
    return at;
}

TextPosition PaneModel::End() const {
    const std::size_t count = LineCount();
    return count == 0 ? TextPosition{} : TextPosition{count - 1, Line(count - 1).size()};
}

PaneModel::Width PaneModel::XOf(TextPosition at) const {
    at = Clamp(at);
    if (LineCount() == 0) return 0;
    return Measure(Line(at.line).substr(0, at.column));
}

// With advances of 10, x = 14 is past the middle of the first character (28 is not below 10) but
// left of the second one's middle (2 * 4 < 10), which gives column 1. Beyond the last middle the
// result is the line's end.
TextPosition PaneModel::PositionAt(std::size_t line, Width x) const {
    if (LineCount() == 0) return TextPosition{};
    line = std::min(line, LineCount() - 1);
    const std::string_view text = Line(line);
    Width left = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const Width advance = advances_[static_cast<unsigned char>(text[i])];
        // Nearer to the character's left edge than to its right one: before it.
        if (2 * (x - left) < advance) return TextPosition{line, i};
        left += advance;
    }
    return TextPosition{line, text.size()};
}

std::size_t PaneModel::OffsetOf(TextPosition at) const {
    at = Clamp(at);
    std::size_t offset = 0;
    if (list_)
        list_->ForEach(0, at.line, [&](std::string_view line) { offset += line.size() + 1; });
    return offset + at.column;
}

TextPosition PaneModel::PositionOfOffset(std::size_t offset) const {
    const std::size_t count = LineCount();
    std::size_t line = 0;
    std::optional<TextPosition> found;
    if (list_) {
        list_->ForEach(0, count, [&](std::string_view text) {
            // The walk goes on after the hit, so `found` protects the first match and stops
            // further subtraction.
            if (!found && offset <= text.size()) found = TextPosition{line, offset};
            if (!found) offset -= text.size() + 1;
            ++line;
        });
    }
    return found ? *found : End();
}

std::size_t PaneModel::CharacterCount() const {
    const std::size_t count = LineCount();
    if (count == 0) return 0;
    // One break between neighbouring lines and none after the last, so the total equals
    // OffsetOf(End()).
    std::size_t total = count - 1;
    list_->ForEach(0, count, [&](std::string_view line) { total += line.size(); });
    return total;
}

// Returns the half-open run of bytes around the column that are all blank or all non-blank. In "ab
// cd", column 3 gives {2, 4}, the gap itself, and column 6 gives {4, 6}.
std::pair<std::size_t, std::size_t> PaneModel::WordAt(std::size_t line, std::size_t column) const {
    if (line >= LineCount()) return {0, 0};
    const std::string_view text = Line(line);
    if (text.empty()) return {0, 0};
    // At the end of a line the word is the one to the left.
    const std::size_t probe = std::min(column, text.size() - 1);
    const bool blank = IsBlank(static_cast<unsigned char>(text[probe]));
    std::size_t from = probe;
    std::size_t to = probe + 1;
    while (from > 0 && IsBlank(static_cast<unsigned char>(text[from - 1])) == blank) --from;
    while (to < text.size() && IsBlank(static_cast<unsigned char>(text[to])) == blank) ++to;
    return {from, to};
}

void PaneModel::PlaceCaret(TextPosition at, bool extend) {
    goalSet_ = false;
    MoveCaret(Clamp(at), extend);
}

// The caret ends up behind the word, so extending the selection afterwards moves that end while
// the word's start stays anchored.
void PaneModel::SelectWordAt(TextPosition at) {
    at = Clamp(at);
    const auto [from, to] = WordAt(at.line, at.column);
    goalSet_ = false;
    anchor_ = TextPosition{at.line, from};
    caret_ = TextPosition{at.line, to};
}

void PaneModel::SelectAll() {
    goalSet_ = false;
    anchor_ = TextPosition{};
    caret_ = End();
}

void PaneModel::Select(TextPosition anchor, TextPosition caret) {
    goalSet_ = false;
    anchor_ = Clamp(anchor);
    caret_ = Clamp(caret);
}

std::u16string PaneModel::TextBetween(TextPosition from, TextPosition to,
                                      std::u16string_view lineBreak) const {
    from = Clamp(from);
    to = Clamp(to);
    // The caret may stand before the anchor. In order, `end - start` below cannot go negative on a
    // single line.
    if (to < from) std::swap(from, to);
    std::u16string out;
    if (LineCount() == 0) return out;
    for (std::size_t line = from.line; line <= to.line; ++line) {
        const std::string_view text = Line(line);
        const std::size_t start = line == from.line ? from.column : 0;
        const std::size_t end = line == to.line ? to.column : text.size();
        cp1251::AppendVisible(text.substr(start, end - start), out);
        if (line != to.line) out.append(lineBreak);
    }
    return out;
}

// Stores `to` unchecked, so callers pass a position that exists. Without `extend` the anchor
// follows and the selection becomes empty.
void PaneModel::MoveCaret(TextPosition to, bool extend) {
    caret_ = to;
    if (!extend) anchor_ = caret_;
}

TextPosition PaneModel::StepLeft(TextPosition at) const {
    if (at.column > 0) return TextPosition{at.line, at.column - 1};
    if (at.line > 0) return TextPosition{at.line - 1, LineLength(at.line - 1)};
    return at;
}

TextPosition PaneModel::StepRight(TextPosition at) const {
    if (at.column < LineLength(at.line)) return TextPosition{at.line, at.column + 1};
    if (at.line + 1 < LineCount()) return TextPosition{at.line + 1, 0};
    return at;
}

// Skips the blanks to the left, then the word before them: in "ab  cd", column 4 goes to 0. From
// column 0 it steps to the end of the previous line.
TextPosition PaneModel::WordLeft(TextPosition at) const {
    if (at.column == 0) return StepLeft(at);
    const std::string_view text = Line(at.line);
    std::size_t c = at.column;
    while (c > 0 && IsBlank(static_cast<unsigned char>(text[c - 1]))) --c;
    while (c > 0 && !IsBlank(static_cast<unsigned char>(text[c - 1]))) --c;
    return TextPosition{at.line, c};
}

// Skips the rest of the word, then the blanks after it, to land on the next word's start: in "ab
// cd", column 0 goes to 4. From a line's end it goes to the start of the next line.
TextPosition PaneModel::WordRight(TextPosition at) const {
    const std::size_t length = LineLength(at.line);
    if (at.column >= length) return StepRight(at);
    const std::string_view text = Line(at.line);
    std::size_t c = at.column;
    while (c < length && !IsBlank(static_cast<unsigned char>(text[c]))) ++c;
    while (c < length && IsBlank(static_cast<unsigned char>(text[c]))) ++c;
    return TextPosition{at.line, c};
}

// The x of the first vertical move is kept in goalX_ for those that follow, so a caret that passes
// through a short line returns to its old place on a longer one. Other ways of moving the caret
// clear goalSet_. Moves past either end stop at the first or last line.
void PaneModel::MoveVertically(std::ptrdiff_t lines, bool extend) {
    if (LineCount() == 0) return;
    if (!goalSet_) {
        goalX_ = XOf(caret_);
        goalSet_ = true;
    }
    const auto last = static_cast<std::ptrdiff_t>(LineCount() - 1);
    const std::ptrdiff_t target =
        std::clamp(static_cast<std::ptrdiff_t>(caret_.line) + lines, std::ptrdiff_t{0}, last);
    MoveCaret(PositionAt(static_cast<std::size_t>(target), goalX_), extend);
}

bool PaneModel::Claims(const KeyStroke& key) { return !key.alt && key.key != PaneKey::Other; }

// Moved means the key was handled as a movement or selection, even if the caret was already at the
// limit. Copy leaves the copying to the caller, Refused marks a claimed key that does nothing
// here, and Ignored one that the model does not claim.
KeyOutcome PaneModel::Press(const KeyStroke& key, std::size_t pageLines) {
    if (!Claims(key)) return KeyOutcome::Ignored;
    const bool extend = key.shift;
    // A pane too low to show a whole line still moves by one.
    const auto page = static_cast<std::ptrdiff_t>(std::max<std::size_t>(pageLines, 1));
    const bool vertical = key.key == PaneKey::Up || key.key == PaneKey::Down ||
                          key.key == PaneKey::PageUp || key.key == PaneKey::PageDown;
    if (!vertical) goalSet_ = false;

    switch (key.key) {
        case PaneKey::Left:
            // Ctrl is tested before the selection, so a word move starts at the caret even when
            // text is selected.
            if (key.ctrl) {
                MoveCaret(WordLeft(caret_), extend);
            } else if (HasSelection() && !extend) {
                MoveCaret(SelectionStart(), false);  // collapses onto the selection's start
            } else {
                MoveCaret(StepLeft(caret_), extend);
            }
            return KeyOutcome::Moved;
        case PaneKey::Right:
            if (key.ctrl) {
                MoveCaret(WordRight(caret_), extend);
            } else if (HasSelection() && !extend) {
                MoveCaret(SelectionEnd(), false);
            } else {
                MoveCaret(StepRight(caret_), extend);
            }
            return KeyOutcome::Moved;
        case PaneKey::Up:
            MoveVertically(-1, extend);
            return KeyOutcome::Moved;
        case PaneKey::Down:
            MoveVertically(1, extend);
            return KeyOutcome::Moved;
        case PaneKey::PageUp:
            MoveVertically(-page, extend);
            return KeyOutcome::Moved;
        case PaneKey::PageDown:
            MoveVertically(page, extend);
            return KeyOutcome::Moved;
        case PaneKey::Home:
            MoveCaret(key.ctrl ? TextPosition{} : TextPosition{caret_.line, 0}, extend);
            return KeyOutcome::Moved;
        case PaneKey::End:
            MoveCaret(key.ctrl ? End() : TextPosition{caret_.line, LineLength(caret_.line)},
                      extend);
            return KeyOutcome::Moved;
        case PaneKey::A:
            if (!key.ctrl) return KeyOutcome::Refused;
            SelectAll();
            return KeyOutcome::Moved;
        case PaneKey::C:
            return key.ctrl && !key.shift ? KeyOutcome::Copy : KeyOutcome::Refused;
        case PaneKey::Insert:
            // Shift+Insert, the customary paste key, is refused along with plain Insert.
            return key.ctrl && !key.shift ? KeyOutcome::Copy : KeyOutcome::Refused;
        case PaneKey::V:
        case PaneKey::X:
        case PaneKey::Delete:
        case PaneKey::Backspace:
        case PaneKey::Enter:
        case PaneKey::Character:
            return KeyOutcome::Refused;
        // Claims has already turned this key away; the case keeps the switch complete.
        case PaneKey::Other:
            break;
    }
    return KeyOutcome::Ignored;
}

}  // namespace vestrel
