#include "app/win32/text_pane.h"

#include <windowsx.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <utility>

#include "app/pane_menu.h"
#include "app/win32/wide_text.h"
#include "app/win32/window_guard.h"
#include "monitor/cp1251.h"

namespace vestrel {

namespace {

constexpr const wchar_t* kClassName = L"TMemo";
constexpr UINT kCopyCommand = 1;
constexpr UINT kSelectAllCommand = 2;
constexpr UINT_PTR kFrameTimer = 1;
constexpr UINT_PTR kBarTimer = 2;
// The edit control's styles, for screen readers that take the pane for an edit control and read
// them: a read-only multi-line text. The pane's own class gives them no other meaning.
constexpr DWORD kEditStyles = ES_MULTILINE | ES_READONLY | ES_AUTOHSCROLL | ES_AUTOVSCROLL;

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

TTextPane::TTextPane(HWND parent, const RECT& bounds, HFONT font, std::wstring name)
    : font_(font), name_(std::move(name)) {
    static const ATOM registered = RegisterClass();
    if (registered == 0) throw std::runtime_error("the pane's window class cannot be registered");
    window_ = CreateWindowExW(
        WS_EX_CLIENTEDGE, kClassName, L"",
        WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | WS_HSCROLL | kEditStyles, bounds.left,
        bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top, parent, nullptr,
        GetModuleHandleW(nullptr), nullptr);
    if (window_ == nullptr) throw std::runtime_error("a pane's window cannot be created");
    // Until the object is attached, the window gets the default handling.
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));

    MeasureFont();
    model_.SetChangeListener([this](const TextList::Change& change) { Follow(change); });
    view_.SetMetricsSource([this] {
        RECT client{};
        GetClientRect(window_, &client);
        PaneView::Metrics metrics;
        metrics.lineHeight = lineHeight_;
        metrics.height = client.bottom - client.top;
        // The caret's one pixel stays within the text's width, between the margins.
        metrics.room = ClientWidth();
        metrics.caret = 1;
        return metrics;
    });
    // This pane keeps one paint a frame in a heavy burst too; only the Qt pane slows down.
    view_.SetSlowInHeavyBurst(false);
    SendMessageW(window_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    UpdateScrollBars();
}

void TTextPane::MeasureFont() {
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
}

void TTextPane::SetFont(HFONT font) {
    // The window's resolution changed: lines, margins and widths follow the font of the new one.
    font_ = font;
    MeasureFont();
    SendMessageW(window_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    if (focused_) {
        // The caret is as high as a line.
        DestroyCaret();
        CreateCaret(window_, nullptr, 1, lineHeight_);
        ShowCaret(window_);
    }
    AfterMove();
}

TTextPane::~TTextPane() {
    model_.SetChangeListener(nullptr);
    if (window_ != nullptr && IsWindow(window_)) {
        if (frameTimer_) KillTimer(window_, kFrameTimer);
        if (barTimer_) KillTimer(window_, kBarTimer);
        SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
        DestroyWindow(window_);
    }
}

LRESULT CALLBACK TTextPane::WindowProc(HWND window, UINT message, WPARAM w, LPARAM l) {
    auto* pane = reinterpret_cast<TTextPane*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (pane == nullptr) return DefWindowProcW(window, message, w, l);
    return GuardWindowEvent(window, [&] { return pane->Handle(message, w, l); });
}

std::size_t TTextPane::VisibleLines() const { return view_.PageLines(); }

int TTextPane::ClientWidth() const {
    RECT client{};
    GetClientRect(window_, &client);
    return std::max<int>(1, client.right - client.left - 2 * margin_);
}

void TTextPane::SetFramePhase(int milliseconds) {
    view_.SetFramePhase(std::chrono::milliseconds(milliseconds));
    // The panes' phases spread over the frame spread their bars' drawing over kBarPeriod alike.
    barPhase_ = std::chrono::milliseconds(milliseconds) * (kBarPeriod / FramePacer::kFrame);
}

FramePacer::Clock::time_point TTextPane::NextBarSlot(FramePacer::Clock::time_point after) const {
    const auto since = after.time_since_epoch() - barPhase_;
    const auto periods = std::chrono::floor<std::chrono::milliseconds>(since) / kBarPeriod + 1;
    return FramePacer::Clock::time_point(
        std::chrono::duration_cast<FramePacer::Clock::duration>(periods * kBarPeriod + barPhase_));
}

void TTextPane::UpdateScrollBars() {
    SCROLLINFO v{};
    v.cbSize = sizeof v;
    v.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
    v.nMax = Saturate(static_cast<PaneModel::Width>(model_.LineCount()) - 1);
    if (v.nMax < 0) v.nMax = 0;
    v.nPage = static_cast<UINT>(VisibleLines());
    v.nPos = Saturate(static_cast<PaneModel::Width>(view_.Top()));
    SetScrollBar(SB_VERT, v);

    SCROLLINFO h{};
    h.cbSize = sizeof h;
    h.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
    h.nMax = Saturate(model_.WidestLine());
    h.nPage = static_cast<UINT>(ClientWidth());
    h.nPos = Saturate(view_.Left());
    SetScrollBar(SB_HORZ, h);
}

void TTextPane::SetScrollBar(int bar, const SCROLLINFO& info) {
    // Set without drawing; drawn only when it looks different from what is on screen. Drawing a
    // bar costs as much as painting the lines, and during a burst most appends move the
    // vertical thumb by less than a pixel, so a list's changes draw the bars at most once every
    // kBarPeriod (the last state always), while the user's own scrolling draws them at once.
    ScrollBar& b = bars_[bar == SB_VERT ? 1 : 0];
    b.set = info;
    SetScrollInfo(window_, bar, &info, FALSE);
    if (!b.drawnKnown) {
        DrawScrollBar(bar);
        return;
    }
    if (!LooksDifferent(bar)) return;
    // A list's changes draw the bars once in each of this pane's slots, one a kBarPeriod at its
    // own phase, so that the panes of a window never draw theirs all at once.
    const auto now = FramePacer::Clock::now();
    const auto due = NextBarSlot(barsDrawn_);
    if (!pacedBars_ || now >= due) {
        DrawScrollBar(bar);
        barsDrawn_ = now;
        return;
    }
    if (!barTimer_) {
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(due - now);
        barTimer_ =
            SetTimer(window_, kBarTimer, static_cast<UINT>(std::max<std::int64_t>(1, wait.count())),
                     nullptr) != 0;
    }
}

bool TTextPane::LooksDifferent(int bar) const {
    const ScrollBar& b = bars_[bar == SB_VERT ? 1 : 0];
    SCROLLBARINFO now{};
    now.cbSize = sizeof now;
    if (!GetScrollBarInfo(window_, bar == SB_VERT ? OBJID_VSCROLL : OBJID_HSCROLL, &now))
        return true;
    return now.xyThumbTop != b.drawn.xyThumbTop || now.xyThumbBottom != b.drawn.xyThumbBottom ||
           now.rgstate[0] != b.drawn.rgstate[0] ||
           !EqualRect(&now.rcScrollBar, &b.drawn.rcScrollBar);
}

void TTextPane::DrawScrollBar(int bar) {
    ScrollBar& b = bars_[bar == SB_VERT ? 1 : 0];
    // The bar draws itself when its settings change: it is put back to what the screen shows
    // first. Only its inside is drawn, and its arrows when they are enabled or disabled.
    if (b.drawnKnown) SetScrollInfo(window_, bar, &b.shown, FALSE);
    SetScrollInfo(window_, bar, &b.set, TRUE);
    b.shown = b.set;
    b.drawn.cbSize = sizeof b.drawn;
    b.drawnKnown = GetScrollBarInfo(window_, bar == SB_VERT ? OBJID_VSCROLL : OBJID_HSCROLL,
                                    &b.drawn) != FALSE;
}

void TTextPane::DrawDueScrollBars() {
    for (const int bar : {SB_VERT, SB_HORZ}) {
        if (LooksDifferent(bar)) DrawScrollBar(bar);
    }
    barsDrawn_ = FramePacer::Clock::now();
}

void TTextPane::Invalidate(const RECT* area) {
    InvalidateRect(window_, area, FALSE);
    paintPending_ = true;
}

void TTextPane::InvalidateRowsFrom(std::size_t row) {
    RECT client{};
    GetClientRect(window_, &client);
    client.top = static_cast<LONG>(row * static_cast<std::size_t>(lineHeight_));
    Invalidate(&client);
}

void TTextPane::ScrollTo(std::size_t top, PaneModel::Width left) {
    const PaneView::Shift shift = view_.ScrollTo({top, left});
    if (!shift.None()) {
        const PaneModel::Width rows = shift.rows;
        const PaneModel::Width dx = shift.across;
        RECT client{};
        GetClientRect(window_, &client);
        // What is on screen moves with the view and only the strip it uncovers is painted, unless
        // part of the pane waits for a paint already (it would not move with it) or the move is a
        // page or more.
        RECT pending{};
        const bool clean = GetUpdateRect(window_, &pending, FALSE) == FALSE;
        const PaneModel::Width dy = rows * lineHeight_;
        if (clean && ((dx == 0 && std::abs(dy) < client.bottom) ||
                      (dy == 0 && std::abs(dx) < client.right))) {
            ScrollWindowEx(window_, Saturate(dx), Saturate(dy), nullptr, nullptr, nullptr, nullptr,
                           SW_INVALIDATE);
            paintPending_ = true;
        } else {
            Invalidate(nullptr);
        }
    }
    UpdateScrollBars();
    PlaceSystemCaret();
}

void TTextPane::Scroll(int bar, int request) {
    CatchUpView();
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_ALL;
    GetScrollInfo(window_, bar, &info);
    const bool vertical = bar == SB_VERT;
    const PaneModel::Width line = vertical ? 1 : std::max<int>(1, lineHeight_);
    const PaneModel::Width page = vertical ? static_cast<PaneModel::Width>(VisibleLines())
                                           : static_cast<PaneModel::Width>(ClientWidth());
    PaneModel::Width pos = vertical ? static_cast<PaneModel::Width>(view_.Top()) : view_.Left();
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
        ScrollTo(static_cast<std::size_t>(pos), view_.Left());
    } else {
        ScrollTo(view_.Top(), pos);
    }
}

void TTextPane::ShowCaretOnScreen() {
    const PaneView::Origin to = view_.Showing(model_.Caret());
    ScrollTo(to.top, to.left);
}

void TTextPane::PlaceSystemCaret() {
    if (!focused_) return;
    const TextPosition caret = model_.Caret();
    const PaneModel::Width x = model_.LineCount() == 0 ? 0 : model_.XOf(caret);
    const auto row =
        static_cast<PaneModel::Width>(caret.line) - static_cast<PaneModel::Width>(view_.Top());
    SetCaretPos(Saturate(x - view_.Left() + margin_), Saturate(row * lineHeight_));
}

void TTextPane::AfterMove() {
    ShowCaretOnScreen();
    Invalidate(nullptr);
}

void TTextPane::Follow(const TextList::Change& change) {
    // The model has put the caret at the change and dropped the selection. The view follows at
    // once when the pane is idle; during a burst only what is due is noted here and shown once a
    // frame, or just before the paint, a key, a click or a scroll that needs the view right.
    if (dragging_) {
        dragging_ = false;  // the selection being dragged is gone
        ReleaseCapture();
    }
    // A paint that is due catches up first; the frame timer then only stands in for a paint
    // that does not come (the window is minimised, or paints wait behind other messages).
    TakeFrameStep(view_.ListChanged(change, FramePacer::Clock::now(), paintPending_));
}

void TTextPane::TakeFrameStep(PaneView::FrameStep step) {
    switch (step.kind) {
        case PaneView::FrameStep::Kind::Wait:
            return;
        case PaneView::FrameStep::Kind::StartTimer:
            frameTimer_ = SetTimer(window_, kFrameTimer,
                                   static_cast<UINT>(std::max<std::int64_t>(1, step.delay.count())),
                                   nullptr) != 0;
            if (frameTimer_) return;
            view_.FrameTimerFailed();
            if (paintPending_) return;  // that paint catches up
            break;
        case PaneView::FrameStep::Kind::CatchUpNow:
            break;
    }
    CatchUpView();
}

void TTextPane::CatchUpView() {
    const std::optional<std::size_t> dirty = view_.TakeDue();
    if (!dirty) return;
    pacedBars_ = true;
    ShowCaretOnScreen();  // scrolls what is on screen and sets the scroll bars
    pacedBars_ = false;
    if (selectionShown_) {
        Invalidate(nullptr);  // the change deselected it
    } else if (const auto row = view_.FirstRowFrom(*dirty)) {
        InvalidateRowsFrom(*row);  // appended lines, or all below a deleted one
    }
    // Screen readers learn that the text changed once a frame, as they see it.
    NotifyWinEvent(EVENT_OBJECT_VALUECHANGE, window_, OBJID_CLIENT, CHILDID_SELF);
}

void TTextPane::Paint() {
    CatchUpView();  // before BeginPaint, so the paint covers everything the catch-up invalidated
    view_.Painted(FramePacer::Clock::now());
    paintPending_ = false;
    PAINTSTRUCT ps;
    const HDC dc = BeginPaint(window_, &ps);
    const RECT area = ps.rcPaint;
    FillRect(dc, &area, GetSysColorBrush(COLOR_WINDOW));
    const HGDIOBJ old = SelectObject(dc, font_);
    SetBkMode(dc, OPAQUE);
    // Only the rows the paint covers: an append repaints the new line, not the whole pane.
    const std::size_t lines = model_.LineCount();
    const auto firstRow = static_cast<std::size_t>(std::max<LONG>(0, area.top) / lineHeight_);
    const auto lastRow = static_cast<std::size_t>(std::max<LONG>(0, area.bottom - 1) / lineHeight_);
    const std::size_t top = view_.Top();
    for (std::size_t row = firstRow; row <= lastRow && top + row < lines; ++row) {
        PaintLine(dc, top + row, static_cast<int>(row) * lineHeight_, area);
    }
    selectionShown_ = model_.HasSelection();
    SelectObject(dc, old);
    EndPaint(window_, &ps);
}

void TTextPane::PaintLine(HDC dc, std::size_t i, int y, const RECT& area) {
    const std::string_view line = model_.Line(i);
    // From the character under the left edge of the area, less one for ink that overhangs.
    const PaneModel::Width leftEdge = view_.Left() + area.left - margin_;
    std::size_t first = leftEdge > 0 ? model_.PositionAt(i, leftEdge).column : 0;
    if (first > 0) --first;
    std::size_t from = line.size();
    std::size_t to = line.size();
    if (model_.HasSelection()) {
        const TextPosition selStart = model_.SelectionStart();
        const TextPosition selEnd = model_.SelectionEnd();
        if (i >= selStart.line && i <= selEnd.line) {
            from = i == selStart.line ? selStart.column : 0;
            to = i == selEnd.line ? selEnd.column : line.size();
        }
    }
    // Three runs: before, inside and after the selection, each at the model's own x.
    const std::size_t cuts[] = {first, std::max(first, from), std::max(first, to), line.size()};
    PaneModel::Width x = model_.XOf({i, first}) - view_.Left() + margin_;
    for (int run = 0; run < 3; ++run) {
        const std::size_t a = cuts[run];
        const std::size_t b = cuts[run + 1];
        if (b <= a) continue;
        if (x > area.right) break;
        // Decoded only as far as the area reaches.
        lineBuffer_.clear();
        PaneModel::Width end = x;
        std::size_t c = a;
        for (; c < b && end <= area.right; ++c) {
            const auto byte = static_cast<unsigned char>(line[c]);
            lineBuffer_.push_back(static_cast<wchar_t>(cp1251::Visible(byte)));
            end += model_.Advance(byte);
        }
        const bool selected = run == 1;
        SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
        SetBkColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
        ExtTextOutW(dc, Saturate(x), y, 0, nullptr, lineBuffer_.data(),
                    static_cast<UINT>(lineBuffer_.size()), nullptr);
        x = end;
        if (c < b) break;
    }
}

TextPosition TTextPane::PositionAtPoint(int x, int y) const {
    // Above the pane is its first row: a drag there does not scroll up.
    return view_.PositionAt(view_.RowAt(std::max(0, y)), x - margin_);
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
    // The shortcut goes after a tab, into the menu's shortcut column. Windows leaves a gap before
    // that column; Wine starts it where the widest label ends, so each label ends in a space.
    const auto text = [](const pane_menu::Item& item) {
        return Wide(item.label) + L" \t" + Wide(item.shortcut);
    };
    AppendMenuW(menu, MF_STRING | (model_.HasSelection() ? 0 : MF_GRAYED), kCopyCommand,
                text(pane_menu::kCopy).c_str());
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING, kSelectAllCommand, text(pane_menu::kSelectAll).c_str());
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
    CatchUpView();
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

void TTextPane::Wheel(int delta) {
    CatchUpView();
    // As many lines a notch as the user set for the system, a page for "one screen at a time";
    // a fine wheel's smaller steps add up.
    UINT perNotch = 3;
    if (!SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &perNotch, 0)) perNotch = 3;
    if (perNotch == 0) return;
    const auto page = static_cast<UINT>(VisibleLines());
    if (perNotch == WHEEL_PAGESCROLL || perNotch > page) perNotch = page;
    if ((delta > 0) != (wheelDelta_ > 0)) wheelDelta_ = 0;  // turned the other way
    wheelDelta_ += delta;
    const int lines = wheelDelta_ * static_cast<int>(perNotch) / WHEEL_DELTA;
    if (lines == 0) return;
    wheelDelta_ -= lines * WHEEL_DELTA / static_cast<int>(perNotch);
    const auto target = static_cast<PaneModel::Width>(view_.Top()) - lines;
    ScrollTo(static_cast<std::size_t>(std::max<PaneModel::Width>(0, target)), view_.Left());
}

LRESULT TTextPane::Handle(UINT message, WPARAM w, LPARAM l) {
    bool handled = false;
    const LRESULT answer = EditMessage(message, w, l, handled);
    if (handled) return answer;
    switch (message) {
        case WM_PAINT:
            Paint();
            return 0;
        case WM_ERASEBKGND:
            return 1;
        case WM_SIZE:
            ScrollTo(view_.Top(), view_.Left());
            return 0;
        case WM_VSCROLL:
            Scroll(SB_VERT, LOWORD(w));
            return 0;
        case WM_HSCROLL:
            Scroll(SB_HORZ, LOWORD(w));
            return 0;
        case WM_MOUSEWHEEL:
            Wheel(GET_WHEEL_DELTA_WPARAM(w));
            return 0;
        case WM_TIMER:
            if (w == kFrameTimer) {
                KillTimer(window_, kFrameTimer);
                frameTimer_ = false;
                TakeFrameStep(view_.FrameTimerFired(FramePacer::Clock::now()));
                return 0;
            }
            if (w == kBarTimer) {
                KillTimer(window_, kBarTimer);
                barTimer_ = false;
                DrawDueScrollBars();
                return 0;
            }
            break;
        case WM_NCLBUTTONDOWN:
            CatchUpView();  // the scroll bars are to be dragged as they are now
            DrawDueScrollBars();
            break;
        case WM_GETOBJECT:
            return AccessibleObject(w, l);
        case WM_SETFOCUS:
            focused_ = true;
            if (OnFocus) OnFocus();
            CreateCaret(window_, nullptr, 1, lineHeight_);
            PlaceSystemCaret();
            ShowCaret(window_);
            return 0;
        case WM_KILLFOCUS:
            focused_ = false;
            DestroyCaret();
            return 0;
        case WM_LBUTTONDOWN:
            CatchUpView();
            SetFocus(window_);
            SetCapture(window_);
            dragging_ = true;
            model_.PlaceCaret(PositionAtPoint(GET_X_LPARAM(l), GET_Y_LPARAM(l)),
                              (w & MK_SHIFT) != 0);
            AfterMove();
            return 0;
        case WM_LBUTTONDBLCLK:
            CatchUpView();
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
            CatchUpView();
            ContextMenu(l);
            return 0;
        case WM_KEYDOWN:
            if (Key(w, false)) return 0;
            break;
        case WM_SYSKEYDOWN:
            if (Key(w, true)) return 0;
            break;
        case WM_GETDLGCODE:
            return DLGC_WANTARROWS | DLGC_WANTCHARS;
        default:
            break;
    }
    return DefWindowProcW(window_, message, w, l);
}

}  // namespace vestrel
