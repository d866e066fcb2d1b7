// The pane as screen readers see it: the system's own accessibility proxy for an edit control,
// fed by the pane's answers to the edit control's read-only messages. The proxy reads the text,
// its lines and the selection through them, and the read-only state from the pane's styles;
// the editing messages are refused, so no client can change a list.
#include <windows.h>
// clang-format off
#include <oleacc.h>
// clang-format on

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

#include "app/cp1251.h"
#include "app/win32/text_pane.h"

namespace vestrel {

namespace {

constexpr std::size_t kCrLf = 2;

// An edit control's answer that packs two offsets into one LRESULT: -1 when either is too large.
LRESULT TwoWords(std::size_t low, std::size_t high) {
    if (low > 0xFFFF || high > 0xFFFF) return -1;
    return static_cast<LRESULT>(MAKELONG(low, high));
}

LRESULT ToResult(std::size_t value) {
    return static_cast<LRESULT>(
        std::min<std::size_t>(value, static_cast<std::size_t>(std::numeric_limits<LRESULT>::max())));
}

// wParam values of -1 ("the current line") arrive as all bits set.
bool IsCurrent(WPARAM w) { return static_cast<int>(w) == -1; }

}  // namespace

std::size_t TTextPane::EditOffset(TextPosition at) const {
    // The model counts one character between lines; the edit control counts CR and LF.
    at = model_.Clamp(at);
    return model_.OffsetOf(at) + at.line * (kCrLf - 1);
}

TextPosition TTextPane::EditPosition(std::size_t offset) const {
    const std::size_t count = model_.LineCount();
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t length = model_.Line(i).size();
        if (offset <= length) return TextPosition{i, offset};
        if (offset < length + kCrLf || i + 1 == count) return TextPosition{i, length};
        offset -= length + kCrLf;
    }
    return TextPosition{};
}

std::size_t TTextPane::EditLength() const {
    const std::size_t count = model_.LineCount();
    return count == 0 ? 0 : EditOffset(model_.End());
}

std::wstring TTextPane::LineText(std::size_t line) const {
    std::wstring text;
    for (const char c : model_.Line(line)) {
        text.push_back(static_cast<wchar_t>(cp1251::Visible(static_cast<unsigned char>(c))));
    }
    return text;
}

LRESULT TTextPane::AccessibleObject(WPARAM w, LPARAM l) {
    if (static_cast<LONG>(static_cast<DWORD>(l)) != OBJID_CLIENT) {
        return DefWindowProcW(window_, WM_GETOBJECT, w, l);
    }
    IAccessible* proxy = nullptr;
    // mingw's IID_IAccessible symbol resolves to a thunk, not the interface's id.
    if (FAILED(CreateStdAccessibleProxyW(window_, L"Edit", OBJID_CLIENT, __uuidof(IAccessible),
                                         reinterpret_cast<void**>(&proxy))) ||
        proxy == nullptr) {
        return DefWindowProcW(window_, WM_GETOBJECT, w, l);
    }
    const LRESULT answer = LresultFromObject(__uuidof(IAccessible), w, proxy);
    proxy->Release();  // the answer holds its own reference
    return answer;
}

LRESULT TTextPane::EditMessage(UINT message, WPARAM w, LPARAM l, bool& handled) {
    handled = true;
    switch (message) {
        case WM_GETTEXTLENGTH:
            return ToResult(EditLength());
        case WM_GETTEXT: {
            auto* out = reinterpret_cast<wchar_t*>(l);
            if (w == 0 || out == nullptr) return 0;
            const std::size_t room = w - 1;
            std::size_t written = 0;
            for (std::size_t i = 0; i < model_.LineCount() && written < room; ++i) {
                if (i > 0) {
                    for (const wchar_t c : {L'\r', L'\n'}) {
                        if (written < room) out[written++] = c;
                    }
                }
                for (const char c : model_.Line(i)) {
                    if (written == room) break;
                    out[written++] =
                        static_cast<wchar_t>(cp1251::Visible(static_cast<unsigned char>(c)));
                }
            }
            out[written] = L'\0';
            return ToResult(written);
        }
        case EM_GETSEL: {
            const std::size_t start = EditOffset(model_.SelectionStart());
            const std::size_t end = EditOffset(model_.SelectionEnd());
            if (auto* p = reinterpret_cast<DWORD*>(w)) *p = static_cast<DWORD>(start);
            if (auto* p = reinterpret_cast<DWORD*>(l)) *p = static_cast<DWORD>(end);
            return TwoWords(start, end);
        }
        case EM_SETSEL: {
            // Selecting is what a user of the pane may do too; the caret goes to the end given.
            CatchUpView();
            const int from = static_cast<int>(w);
            const int to = static_cast<int>(l);
            if (from == -1) {
                model_.Select(model_.Caret(), model_.Caret());
            } else {
                const TextPosition end = to == -1 ? model_.End() : EditPosition(static_cast<std::size_t>(to));
                model_.Select(EditPosition(static_cast<std::size_t>(from)), end);
            }
            AfterMove();
            return 0;
        }
        case EM_GETLINECOUNT:
            return ToResult(std::max<std::size_t>(1, model_.LineCount()));
        case EM_LINEINDEX: {
            const std::size_t line = IsCurrent(w) ? model_.Caret().line : w;
            if (line == 0 && model_.LineCount() == 0) return 0;
            if (line >= model_.LineCount()) return -1;
            return ToResult(EditOffset({line, 0}));
        }
        case EM_LINELENGTH: {
            if (model_.LineCount() == 0) return 0;
            if (IsCurrent(w)) {
                // The characters of the selection's lines that are not selected.
                const TextPosition start = model_.SelectionStart();
                const TextPosition end = model_.SelectionEnd();
                return ToResult(start.column + model_.Line(end.line).size() - end.column);
            }
            return ToResult(model_.Line(EditPosition(w).line).size());
        }
        case EM_LINEFROMCHAR:
            if (IsCurrent(w)) return ToResult(model_.SelectionStart().line);
            return ToResult(EditPosition(w).line);
        case EM_GETLINE: {
            auto* out = reinterpret_cast<wchar_t*>(l);
            if (out == nullptr || w >= model_.LineCount()) return 0;
            WORD room = 0;
            std::memcpy(&room, out, sizeof room);  // the buffer's first word is its size
            const std::wstring text = LineText(w);
            const std::size_t n = std::min<std::size_t>(room, text.size());
            std::copy_n(text.data(), n, out);  // without a terminating zero, as edit controls
            return ToResult(n);
        }
        case EM_GETFIRSTVISIBLELINE:
            CatchUpView();
            return ToResult(top_);
        case EM_POSFROMCHAR: {
            CatchUpView();
            const TextPosition at = EditPosition(w);
            const PaneModel::Width x = model_.LineCount() == 0 ? 0 : model_.XOf(at);
            const auto row =
                static_cast<PaneModel::Width>(at.line) - static_cast<PaneModel::Width>(top_);
            const auto left = static_cast<short>(std::clamp<PaneModel::Width>(
                x - left_ + margin_, std::numeric_limits<short>::min(), std::numeric_limits<short>::max()));
            const auto top = static_cast<short>(std::clamp<PaneModel::Width>(
                row * lineHeight_, std::numeric_limits<short>::min(), std::numeric_limits<short>::max()));
            return static_cast<LRESULT>(MAKELONG(static_cast<WORD>(left), static_cast<WORD>(top)));
        }
        case EM_CHARFROMPOS: {
            CatchUpView();
            const TextPosition at = PositionAtPoint(static_cast<short>(LOWORD(l)),
                                                    static_cast<short>(HIWORD(l)));
            return TwoWords(EditOffset(at), at.line);
        }
        case EM_GETRECT:
            if (auto* rect = reinterpret_cast<RECT*>(l)) {
                GetClientRect(window_, rect);
                rect->left += margin_;
                rect->right -= margin_;
            }
            return 0;
        case WM_GETFONT:
            return reinterpret_cast<LRESULT>(font_);
        case EM_GETMODIFY:
        case EM_CANUNDO:
            return FALSE;
        case WM_COPY:
            Copy();
            return 0;
        // Typing and editing are refused, from the keyboard and from other programs alike: the
        // user never changes a list.
        case WM_SETTEXT:
        case EM_SETREADONLY:
        case EM_UNDO:
        case WM_UNDO:
            return FALSE;
        case WM_CHAR:
        case WM_PASTE:
        case WM_CUT:
        case WM_CLEAR:
        case EM_REPLACESEL:
        case EM_SETHANDLE:
        case EM_SETMODIFY:
        case EM_SETLIMITTEXT:
            return 0;
        default:
            break;
    }
    handled = false;
    return 0;
}

}  // namespace vestrel
