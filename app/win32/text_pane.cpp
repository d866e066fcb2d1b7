#include "app/win32/text_pane.h"

#include <windowsx.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <stdexcept>

#include "app/cp1251.h"
#include "app/win32/window_guard.h"

namespace vestrel {

namespace {

constexpr const wchar_t* kClassName = L"TMemo";
constexpr UINT kCopyCommand = 1;
constexpr UINT kSelectAllCommand = 2;

}  // namespace

ATOM TTextPane::RegisterClass() {
    WNDCLASSEXW c{};
    c.cbSize = sizeof c;
    c.style = CS_DBLCLKS;
    c.lpfnWndProc = &TTextPane::WindowProc;
    c.hInstance = GetModuleHandleW(nullptr);
    c.hCursor = LoadCursorW(nullptr, IDC_IBEAM);
    c.hbrBackground = nullptr;  // painted whole by the pane
    c.lpszClassName = kClassName;
    return RegisterClassExW(&c);
}

namespace {

PaneKey KeyOf(WPARAM key) {
    switch (key) {
        case VK_LEFT:
            return PaneKey::Left;
        case VK_RIGHT:
            return PaneKey::Right;
        case VK_UP:
            return PaneKey::Up;
        case VK_DOWN:
            return PaneKey::Down;
        case VK_HOME:
            return PaneKey::Home;
        case VK_END:
            return PaneKey::End;
        case VK_PRIOR:
            return PaneKey::PageUp;
        case VK_NEXT:
            return PaneKey::PageDown;
        case 'A':
            return PaneKey::A;
        case 'C':
            return PaneKey::C;
        case 'V':
            return PaneKey::V;
        case 'X':
            return PaneKey::X;
        case VK_INSERT:
            return PaneKey::Insert;
        case VK_DELETE:
            return PaneKey::Delete;
        case VK_BACK:
            return PaneKey::Backspace;
        case VK_RETURN:
            return PaneKey::Enter;
        default:
            break;
    }
    if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z') || key == VK_SPACE ||
        (key >= VK_NUMPAD0 && key <= VK_DIVIDE) || (key >= VK_OEM_1 && key <= VK_OEM_102)) {
        return PaneKey::Character;
    }
    return PaneKey::Other;
}

int Saturate(PaneModel::Width w) {
    return static_cast<int>(std::clamp<PaneModel::Width>(w, INT_MIN, INT_MAX));
}

}  // namespace

TTextPane::TTextPane(HWND parent, const RECT& bounds, HFONT font) : font_(font) {
    static const ATOM registered = RegisterClass();
    if (registered == 0) throw std::runtime_error("the pane's window class cannot be registered");
    window_ =
        CreateWindowExW(WS_EX_CLIENTEDGE, kClassName, L"",
                        WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | WS_HSCROLL, bounds.left,
                        bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top, parent,
                        nullptr, GetModuleHandleW(nullptr), nullptr);
    if (window_ == nullptr) throw std::runtime_error("a pane's window cannot be created");
    // Until the object is attached, the window gets the default handling.
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));

    // Every byte's width as painted, so the model measures lines as the screen shows them.
    const HDC dc = GetDC(window_);
    const HGDIOBJ old = SelectObject(dc, font_);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    lineHeight_ = std::max<int>(1, metrics.tmHeight);
    margin_ = std::max<int>(1, metrics.tmAveCharWidth / 4);
    PaneModel::Advances advances{};
    for (int b = 0; b < 256; ++b) {
        const wchar_t c = static_cast<wchar_t>(cp1251::Visible(static_cast<unsigned char>(b)));
        SIZE size{};
        GetTextExtentPoint32W(dc, &c, 1, &size);
        advances[static_cast<std::size_t>(b)] = size.cx;
    }
    SelectObject(dc, old);
    ReleaseDC(window_, dc);
    model_.SetAdvances(advances);
    model_.SetChangeListener([this](const TextList::Change& change) { Follow(change); });
    SendMessageW(window_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    UpdateScrollBars();
}

TTextPane::~TTextPane() {
    model_.SetChangeListener(nullptr);
    if (window_ != nullptr && IsWindow(window_)) {
        SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
        DestroyWindow(window_);
    }
}

LRESULT CALLBACK TTextPane::WindowProc(HWND window, UINT message, WPARAM w, LPARAM l) {
    auto* pane = reinterpret_cast<TTextPane*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (pane == nullptr) return DefWindowProcW(window, message, w, l);
    return GuardWindowEvent(window, [&] { return pane->Handle(message, w, l); });
}

std::size_t TTextPane::VisibleLines() const {
    RECT client{};
    GetClientRect(window_, &client);
    return static_cast<std::size_t>(std::max<LONG>(1, (client.bottom - client.top) / lineHeight_));
}

int TTextPane::ClientWidth() const {
    RECT client{};
    GetClientRect(window_, &client);
    return std::max<int>(1, client.right - client.left - 2 * margin_);
}

void TTextPane::UpdateScrollBars() {
    SCROLLINFO v{};
    v.cbSize = sizeof v;
    v.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
    v.nMax = Saturate(static_cast<PaneModel::Width>(model_.LineCount()) - 1);
    if (v.nMax < 0) v.nMax = 0;
    v.nPage = static_cast<UINT>(VisibleLines());
    v.nPos = Saturate(static_cast<PaneModel::Width>(top_));
    SetScrollInfo(window_, SB_VERT, &v, TRUE);

    SCROLLINFO h{};
    h.cbSize = sizeof h;
    h.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
    h.nMax = Saturate(model_.WidestLine());
    h.nPage = static_cast<UINT>(ClientWidth());
    h.nPos = Saturate(left_);
    SetScrollInfo(window_, SB_HORZ, &h, TRUE);
}

void TTextPane::ScrollTo(std::size_t top, PaneModel::Width left) {
    const std::size_t lines = model_.LineCount();
    const std::size_t page = VisibleLines();
    const std::size_t maxTop = lines > page ? lines - page : 0;
    top = std::min(top, maxTop);
    const PaneModel::Width maxLeft =
        std::max<PaneModel::Width>(0, model_.WidestLine() - ClientWidth());
    left = std::clamp<PaneModel::Width>(left, 0, std::max<PaneModel::Width>(maxLeft, 0));
    if (top != top_ || left != left_) {
        top_ = top;
        left_ = left;
        InvalidateRect(window_, nullptr, FALSE);
    }
    UpdateScrollBars();
    PlaceSystemCaret();
}

void TTextPane::Scroll(int bar, int request) {
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_ALL;
    GetScrollInfo(window_, bar, &info);
    const bool vertical = bar == SB_VERT;
    const PaneModel::Width line = vertical ? 1 : std::max<int>(1, lineHeight_);
    const PaneModel::Width page = vertical ? static_cast<PaneModel::Width>(VisibleLines())
                                           : static_cast<PaneModel::Width>(ClientWidth());
    PaneModel::Width pos = vertical ? static_cast<PaneModel::Width>(top_) : left_;
    switch (request) {
        case SB_LINEUP:
            pos -= line;
            break;
        case SB_LINEDOWN:
            pos += line;
            break;
        case SB_PAGEUP:
            pos -= page;
            break;
        case SB_PAGEDOWN:
            pos += page;
            break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION:
            pos = info.nTrackPos;
            break;
        case SB_TOP:
            pos = 0;
            break;
        case SB_BOTTOM:
            pos = info.nMax;
            break;
        default:
            return;
    }
    pos = std::max<PaneModel::Width>(0, pos);
    if (vertical) {
        ScrollTo(static_cast<std::size_t>(pos), left_);
    } else {
        ScrollTo(top_, pos);
    }
}

void TTextPane::ShowCaretOnScreen() {
    const TextPosition caret = model_.Caret();
    std::size_t top = top_;
    const std::size_t page = VisibleLines();
    if (caret.line < top) top = caret.line;
    if (caret.line >= top + page) top = caret.line - page + 1;
    PaneModel::Width left = left_;
    const PaneModel::Width x = model_.LineCount() == 0 ? 0 : model_.XOf(caret);
    if (x < left) left = x;
    if (x > left + ClientWidth() - 1) left = x - ClientWidth() + 1;
    ScrollTo(top, left);
}

void TTextPane::PlaceSystemCaret() {
    if (!focused_) return;
    const TextPosition caret = model_.Caret();
    const PaneModel::Width x = model_.LineCount() == 0 ? 0 : model_.XOf(caret);
    const auto row =
        static_cast<PaneModel::Width>(caret.line) - static_cast<PaneModel::Width>(top_);
    SetCaretPos(Saturate(x - left_ + margin_), Saturate(row * lineHeight_));
}

void TTextPane::AfterMove() {
    ShowCaretOnScreen();
    InvalidateRect(window_, nullptr, FALSE);
}

void TTextPane::Follow(const TextList::Change&) {
    // The model has put the caret at the change; only this pane's view follows, in O(1).
    UpdateScrollBars();
    ShowCaretOnScreen();
    InvalidateRect(window_, nullptr, FALSE);
}

void TTextPane::Paint() {
    PAINTSTRUCT ps;
    const HDC dc = BeginPaint(window_, &ps);
    RECT client{};
    GetClientRect(window_, &client);
    FillRect(dc, &client, GetSysColorBrush(COLOR_WINDOW));
    const HGDIOBJ old = SelectObject(dc, font_);
    SetBkMode(dc, OPAQUE);

    const std::size_t lines = model_.LineCount();
    const std::size_t last = std::min(lines, top_ + VisibleLines() + 1);
    const TextPosition selStart = model_.SelectionStart();
    const TextPosition selEnd = model_.SelectionEnd();
    for (std::size_t i = top_; i < last; ++i) {
        const std::string_view line = model_.Line(i);
        lineBuffer_.clear();
        for (char c : line) {
            lineBuffer_.push_back(
                static_cast<wchar_t>(cp1251::Visible(static_cast<unsigned char>(c))));
        }
        const int y = static_cast<int>((i - top_) * static_cast<std::size_t>(lineHeight_));
        std::size_t from = line.size();
        std::size_t to = line.size();
        if (model_.HasSelection() && i >= selStart.line && i <= selEnd.line) {
            from = i == selStart.line ? selStart.column : 0;
            to = i == selEnd.line ? selEnd.column : line.size();
        }
        // Three runs: before, inside and after the selection, each at the model's own x.
        const std::size_t cuts[] = {0, from, to, line.size()};
        for (int run = 0; run < 3; ++run) {
            const std::size_t a = cuts[run];
            const std::size_t b = cuts[run + 1];
            if (b <= a) continue;
            const bool selected = run == 1;
            SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
            SetBkColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
            const PaneModel::Width x = model_.XOf({i, a}) - left_ + margin_;
            if (x > client.right) break;
            ExtTextOutW(dc, Saturate(x), y, 0, nullptr, lineBuffer_.data() + a,
                        static_cast<UINT>(b - a), nullptr);
        }
    }
    SelectObject(dc, old);
    EndPaint(window_, &ps);
}

TextPosition TTextPane::PositionAtPoint(int x, int y) const {
    const std::size_t lines = model_.LineCount();
    if (lines == 0) return {};
    const PaneModel::Width row = std::max(0, y) / lineHeight_;
    const std::size_t line = std::min(lines - 1, top_ + static_cast<std::size_t>(row));
    return model_.PositionAt(line, x - margin_ + left_);
}

void TTextPane::Copy() {
    if (!model_.HasSelection()) return;
    const std::u16string text = model_.SelectedText(u"\r\n");
    if (!OpenClipboard(window_)) return;
    EmptyClipboard();
    const HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
    if (memory != nullptr) {
        if (void* bytes = GlobalLock(memory)) {
            std::memcpy(bytes, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
            GlobalUnlock(memory);
            // The clipboard owns the memory once it has taken it.
            if (SetClipboardData(CF_UNICODETEXT, memory) == nullptr) GlobalFree(memory);
        } else {
            GlobalFree(memory);
        }
    }
    CloseClipboard();
}

void TTextPane::ContextMenu(LPARAM at) {
    POINT point{GET_X_LPARAM(at), GET_Y_LPARAM(at)};
    if (point.x == -1 && point.y == -1) {  // from the keyboard: at the caret
        GetCaretPos(&point);
        point.y += lineHeight_;
        ClientToScreen(window_, &point);
    }
    const HMENU menu = CreatePopupMenu();
    if (menu == nullptr) return;
    AppendMenuW(menu, MF_STRING | (model_.HasSelection() ? 0 : MF_GRAYED), kCopyCommand,
                L"&Copy\tCtrl+C");
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING, kSelectAllCommand, L"Select &All\tCtrl+A");
    const UINT chosen = static_cast<UINT>(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON,
                                                         point.x, point.y, 0, window_, nullptr));
    DestroyMenu(menu);
    if (chosen == kCopyCommand) Copy();
    if (chosen == kSelectAllCommand) {
        model_.SelectAll();
        AfterMove();
    }
}

bool TTextPane::Key(WPARAM key, bool system) {
    KeyStroke stroke;
    stroke.key = KeyOf(key);
    stroke.shift = GetKeyState(VK_SHIFT) < 0;
    stroke.ctrl = GetKeyState(VK_CONTROL) < 0;
    stroke.alt = system || GetKeyState(VK_MENU) < 0;
    if (key == VK_TAB && !stroke.ctrl && !stroke.alt) {
        if (OnTab) OnTab(stroke.shift);
        return true;
    }
    switch (model_.Press(stroke, VisibleLines())) {
        case KeyOutcome::Ignored:
            return false;
        case KeyOutcome::Moved:
            AfterMove();
            return true;
        case KeyOutcome::Copy:
            Copy();
            return true;
        case KeyOutcome::Refused:
            return true;
    }
    return false;
}

LRESULT TTextPane::Handle(UINT message, WPARAM w, LPARAM l) {
    switch (message) {
        case WM_PAINT:
            Paint();
            return 0;
        case WM_ERASEBKGND:
            return 1;
        case WM_SIZE:
            ScrollTo(top_, left_);
            return 0;
        case WM_VSCROLL:
            Scroll(SB_VERT, LOWORD(w));
            return 0;
        case WM_HSCROLL:
            Scroll(SB_HORZ, LOWORD(w));
            return 0;
        case WM_MOUSEWHEEL: {
            const int notches = GET_WHEEL_DELTA_WPARAM(w) / WHEEL_DELTA;
            const auto target = static_cast<PaneModel::Width>(top_) - 3 * notches;
            ScrollTo(static_cast<std::size_t>(std::max<PaneModel::Width>(0, target)), left_);
            return 0;
        }
        case WM_SETFOCUS:
            focused_ = true;
            CreateCaret(window_, nullptr, 1, lineHeight_);
            PlaceSystemCaret();
            ShowCaret(window_);
            return 0;
        case WM_KILLFOCUS:
            focused_ = false;
            DestroyCaret();
            return 0;
        case WM_LBUTTONDOWN:
            SetFocus(window_);
            SetCapture(window_);
            dragging_ = true;
            model_.PlaceCaret(PositionAtPoint(GET_X_LPARAM(l), GET_Y_LPARAM(l)),
                              (w & MK_SHIFT) != 0);
            AfterMove();
            return 0;
        case WM_LBUTTONDBLCLK:
            SetFocus(window_);
            model_.SelectWordAt(PositionAtPoint(GET_X_LPARAM(l), GET_Y_LPARAM(l)));
            AfterMove();
            return 0;
        case WM_MOUSEMOVE:
            if (dragging_) {
                model_.PlaceCaret(PositionAtPoint(GET_X_LPARAM(l), GET_Y_LPARAM(l)), true);
                AfterMove();
            }
            return 0;
        case WM_LBUTTONUP:
        case WM_CAPTURECHANGED:
            if (dragging_) {
                dragging_ = false;
                if (message == WM_LBUTTONUP) ReleaseCapture();
            }
            return 0;
        case WM_RBUTTONDOWN:
            SetFocus(window_);
            return 0;
        case WM_CONTEXTMENU:
            ContextMenu(l);
            return 0;
        case WM_KEYDOWN:
            if (Key(w, false)) return 0;
            break;
        case WM_SYSKEYDOWN:
            if (Key(w, true)) return 0;
            break;
        case WM_CHAR:
        case WM_PASTE:
        case WM_CUT:
        case WM_CLEAR:
            return 0;  // typing and editing are refused: the user never changes a list
        case WM_COPY:
            Copy();
            return 0;
        case WM_GETDLGCODE:
            return DLGC_WANTARROWS | DLGC_WANTCHARS;
        default:
            break;
    }
    return DefWindowProcW(window_, message, w, l);
}

}  // namespace vestrel
