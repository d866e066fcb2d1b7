#include "app/win32/form1.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>

#include "app/form_layout.h"
#include "app/form_lifecycle.h"
#include "app/form_rules.h"
#include "app/frame_pacer.h"
#include "app/win32/wide_text.h"
#include "app/win32/window_guard.h"
#include "syslog/syslog_server.h"

namespace vestrel {

namespace {

constexpr const wchar_t* kClassName = L"TForm1";
// A single fixed frame: no sizing border, and a system menu with minimise and maximise.
constexpr DWORD kStyle =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_CLIPCHILDREN;
constexpr DWORD kExStyle = WS_EX_APPWINDOW | WS_EX_CONTROLPARENT;

// The per-monitor resolution functions came with Windows 10 (1607): looked up at run time, so
// that the program still starts on Windows 7 and 8, where the system's resolution is every
// window's.
struct TDpiFunctions {
    UINT(WINAPI* forWindow)(HWND) = nullptr;
    BOOL(WINAPI* adjustWindowRect)(RECT*, DWORD, BOOL, DWORD, UINT) = nullptr;
};

template <class F>
F Function(HMODULE module, const char* name) {
    // Through the generic function type, which converts to any other without a warning.
    return reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

const TDpiFunctions& DpiFunctions() {
    static const TDpiFunctions functions = [] {
        TDpiFunctions f;
        if (const HMODULE user32 = GetModuleHandleW(L"user32.dll"); user32 != nullptr) {
            f.forWindow = Function<decltype(f.forWindow)>(user32, "GetDpiForWindow");
            f.adjustWindowRect =
                Function<decltype(f.adjustWindowRect)>(user32, "AdjustWindowRectExForDpi");
        }
        return f;
    }();
    return functions;
}

// The resolution the window is drawn at (the system's before the window exists or without the
// per-monitor functions), never below 96 dpi.
UINT WindowDpi(HWND window) {
    UINT dpi = 0;
    if (window != nullptr && DpiFunctions().forWindow != nullptr) {
        dpi = DpiFunctions().forWindow(window);
    }
    if (dpi == 0) {
        const HDC screen = GetDC(nullptr);
        dpi = static_cast<UINT>(GetDeviceCaps(screen, LOGPIXELSY));
        ReleaseDC(nullptr, screen);
    }
    return std::max<UINT>(96, dpi);
}

// The outer size of a window whose client area is `width` × `height` at `dpi`.
SIZE OuterSize(int width, int height, UINT dpi) {
    RECT outer{0, 0, width, height};
    if (DpiFunctions().adjustWindowRect != nullptr) {
        DpiFunctions().adjustWindowRect(&outer, kStyle, FALSE, kExStyle, dpi);
    } else {
        AdjustWindowRectEx(&outer, kStyle, FALSE, kExStyle);
    }
    return {outer.right - outer.left, outer.bottom - outer.top};
}

}  // namespace

ATOM TForm1::RegisterClass(HICON icon) {
    WNDCLASSEXW c{};
    c.cbSize = sizeof c;
    c.lpfnWndProc = &TForm1::WindowProc;
    c.hInstance = GetModuleHandleW(nullptr);
    c.hIcon = icon;
    c.hIconSm = icon;
    c.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    c.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    c.lpszClassName = kClassName;
    return RegisterClassExW(&c);
}

TForm1::TForm1(HICON icon) {
    static const ATOM registered = RegisterClass(icon);
    if (registered == 0) throw std::runtime_error("the window class cannot be registered");

    // Made at the system's resolution, then fitted to the one of the monitor it opens on.
    const UINT systemDpi = WindowDpi(nullptr);
    const SIZE outer = OuterSize(
        layout::ScaleToDpi(layout::kClientWidth, static_cast<int>(systemDpi)),
        layout::ScaleToDpi(layout::kClientHeight, static_cast<int>(systemDpi)), systemDpi);
    window_ = TWindowHandle(CreateWindowExW(
        kExStyle, kClassName, Wide(layout::kCaption).c_str(), kStyle, CW_USEDEFAULT, CW_USEDEFAULT,
        outer.cx, outer.cy, nullptr, nullptr, GetModuleHandleW(nullptr), this));
    if (Handle() == nullptr) throw std::runtime_error("the main window cannot be created");
    try {
        ApplyDpi(WindowDpi(Handle()), nullptr);

        // Parts in declaration order; the receiver comes last, once everything it reaches exists.
        Memo1 = MakePane(0);
        Memo2 = MakePane(1);
        Label1 = TWindowHandle(MakeLabel(0));
        Label2 = TWindowHandle(MakeLabel(1));
        Label3 = TWindowHandle(MakeLabel(2));
        Memo3 = MakePane(2);
        Memo4 = MakePane(3);
        Label4 = TWindowHandle(MakeLabel(3));
        Memo5 = MakePane(4);
        Label5 = TWindowHandle(MakeLabel(4));

        BuildReceiver(*this);  // last: binds port 514 and starts the listener
    } catch (...) {
        // The partly built window is destroyed by the program itself, not from outside: the
        // window procedure no longer reaches the form.
        SetWindowLongPtrW(Handle(), GWLP_USERDATA, 0);
        throw;
    }
}

TForm1::~TForm1() {
    // A delivery still queued must find the lists alive, so the receiver stops first.
    if (SyslogServer1) SyslogServer1->SetActive(false);
    SyslogServer1.reset();
    senderHint_.TellAll();  // what the last deliveries showed
    if (Handle() != nullptr) SetWindowLongPtrW(Handle(), GWLP_USERDATA, 0);
}

void TForm1::SyslogServer1Syslog(TSyslogServer& /*Sender*/, TSysLogMessage& ASysLogMessage,
                                 TSocketHandle& /*ABinding*/) {
    HandleSyslog(tracker_, ASysLogMessage);
    // A notice for a sender in the wrong format.
    ScheduleNotices(senderHint_.ObserveAndTell(ASysLogMessage, SenderFormatHint::Clock::now()));
}

void TForm1::ScheduleNotices(std::optional<std::chrono::milliseconds> wait) {
    // An armed timer is for the earliest line, and after it the next is armed. USER_TIMER_MINIMUM
    // stands for anything shorter; without a timer the line waits for the next delivery, or the
    // end.
    if (!wait || noticeTimerArmed_) return;
    noticeTimerArmed_ =
        SetTimer(Handle(), kNoticeTimer, static_cast<UINT>(wait->count()), nullptr) != 0;
}

int TForm1::Scaled(int length) const { return layout::ScaleToDpi(length, static_cast<int>(dpi_)); }

void TForm1::ApplyDpi(UINT dpi, const RECT* suggested) {
    dpi_ = dpi;
    // The parts draw with the old font until they are given the new one.
    auto old = std::move(font_);
    // "MS Sans Serif" 8 pt: 11 pixels high at 96 dpi, in proportion to the resolution.
    font_.reset(CreateFontW(-MulDiv(8, static_cast<int>(dpi), 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE,
                            FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                            DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS,
                            Wide(layout::kFontFamily).c_str()));
    SendMessageW(Handle(), WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), FALSE);
    if (suggested != nullptr) {
        SetWindowPos(Handle(), nullptr, suggested->left, suggested->top,
                     suggested->right - suggested->left, suggested->bottom - suggested->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    } else {
        const SIZE outer =
            OuterSize(Scaled(layout::kClientWidth), Scaled(layout::kClientHeight), dpi);
        SetWindowPos(Handle(), nullptr, 0, 0, outer.cx, outer.cy,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // Built already (the window moved to a monitor of another resolution): every part to its
    // scaled place, in the new font.
    const std::array<TTextPane*, 5> panes = TabOrder();
    const std::array<HWND, 5> labels = {Label1.Get(), Label2.Get(), Label3.Get(), Label4.Get(),
                                        Label5.Get()};
    for (std::size_t i = 0; i < panes.size(); ++i) {
        const int index = static_cast<int>(i);
        if (panes[i] != nullptr) {
            const RECT r = PaneBounds(index);
            SetWindowPos(panes[i]->Handle(), nullptr, r.left, r.top, r.right - r.left,
                         r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
            panes[i]->SetFont(font_.get());
        }
        if (labels[i] != nullptr) {
            SendMessageW(labels[i], WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), FALSE);
            const RECT r = LabelBounds(index);
            SetWindowPos(labels[i], nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                         SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOCOPYBITS);
        }
    }
    if (old) {
        // Moved and given a new font, the captions would keep the old text's pixels (a static
        // control neither repaints on WM_SETFONT without being asked nor when moved, and the
        // window's own redraw leaves its children out): the whole window, every part with it, is
        // drawn anew.
        RedrawWindow(Handle(), nullptr, nullptr,
                     RDW_ERASE | RDW_FRAME | RDW_INVALIDATE | RDW_ALLCHILDREN);
    }
}

RECT TForm1::PaneBounds(int index) const {
    const layout::Rect& place = layout::kPanes[static_cast<std::size_t>(index)].rect;
    // Each edge is scaled, so that neighbouring panes keep their gaps.
    return {Scaled(place.left), Scaled(place.top), Scaled(place.left + place.width),
            Scaled(place.top + place.height)};
}

RECT TForm1::LabelBounds(int index) const {
    const layout::Label& place = layout::kLabels[static_cast<std::size_t>(index)];
    const std::wstring text = Wide(place.text);
    // As wide as its text in the window's font, with the few pixels the static control keeps
    // beside it (without them Wine clips the last letter).
    const HDC dc = GetDC(Handle());
    const HGDIOBJ old = SelectObject(dc, font_.get());
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(Handle(), dc);
    const int left = Scaled(place.left), top = Scaled(place.top);
    return {left, top, left + size.cx + Scaled(4), top + Scaled(place.height)};
}

std::unique_ptr<TTextPane> TForm1::MakePane(int index) {
    const layout::Pane& place = layout::kPanes[static_cast<std::size_t>(index)];
    const RECT bounds = PaneBounds(index);
    // Screen readers name a pane after its caption: Label1 stands over Memo1, and so on.
    const std::wstring name = Wide(layout::kLabels[static_cast<std::size_t>(index)].text);
    auto pane = std::make_unique<TTextPane>(Handle(), bounds, font_.get(), name);
    pane->SetList(&ListOf(tracker_, place.list));
    // Spread over the frame, so that during a burst each pass of the loop paints one pane at most.
    pane->SetFramePhase(index * static_cast<int>(FramePacer::kFrame.count()) /
                        static_cast<int>(layout::kPanes.size()));
    const HWND self = pane->Handle();
    pane->OnTab = [this, self](bool backwards) { FocusNext(self, backwards); };
    pane->OnFocus = [this, index] { lastFocused_ = index; };
    return pane;
}

HWND TForm1::MakeLabel(int index) {
    const layout::Label& place = layout::kLabels[static_cast<std::size_t>(index)];
    const RECT bounds = LabelBounds(index);
    const HWND label =
        CreateWindowExW(0, L"STATIC", Wide(place.text).c_str(),
                        WS_CHILD | WS_VISIBLE | SS_LEFTNOWORDWRAP | SS_NOPREFIX, bounds.left,
                        bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top,
                        Handle(), nullptr, GetModuleHandleW(nullptr), nullptr);
    if (label == nullptr) throw std::runtime_error("a caption cannot be created");
    SendMessageW(label, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), FALSE);
    return label;
}

std::array<TTextPane*, 5> TForm1::TabOrder() const {
    return {Memo1.get(), Memo2.get(), Memo3.get(), Memo4.get(), Memo5.get()};
}

void TForm1::FocusNext(HWND from, bool backwards) {
    const auto order = TabOrder();
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (order[i] == nullptr || order[i]->Handle() != from) continue;
        const std::size_t next =
            backwards ? (i + order.size() - 1) % order.size() : (i + 1) % order.size();
        if (order[next] != nullptr) SetFocus(order[next]->Handle());
        return;
    }
}

void TForm1::Show(int showCommand) {
    if (!placed_) {
        placed_ = true;
        // Centred over the rectangle that spans all monitors.
        RECT outer{};
        GetWindowRect(Handle(), &outer);
        const Point origin = CentredOrigin(
            {GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
             GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN)},
            outer.right - outer.left, outer.bottom - outer.top);
        SetWindowPos(Handle(), nullptr, origin.left, origin.top, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    ShowWindow(Handle(), showCommand);
    UpdateWindow(Handle());
}

void TForm1::Hide() { ShowWindow(Handle(), SW_HIDE); }

LRESULT CALLBACK TForm1::WindowProc(HWND window, UINT message, WPARAM w, LPARAM l) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(l);
        SetWindowLongPtrW(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* form = reinterpret_cast<TForm1*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (form == nullptr || form->Handle() != window) {
        // During creation, before the handle is stored, and after destruction has begun.
        if (message == WM_CLOSE) {
            PostQuitMessage(0);
            return 0;
        }
        return DefWindowProcW(window, message, w, l);
    }
    return GuardWindowEvent(window, [&] { return form->Handle(message, w, l); });
}

LRESULT TForm1::Handle(UINT message, WPARAM w, LPARAM l) {
    switch (message) {
        case WM_CLOSE:
            // Ends the main loop without a question; shutdown hides and destroys the window.
            PostQuitMessage(0);
            return 0;
        case WM_DESTROY:
            // Not the program's own doing: the form leaves the window procedure before it
            // destroys the window. Another program sent it, or destroyed the window under the
            // program: the program ends as when the window is closed.
            PostQuitMessage(0);
            return 0;
        case WM_QUERYENDSESSION:
            return TRUE;  // a log-off or shutdown is never held up
        case WM_ENDSESSION:
            if (w) {
                // The session ends: the system may end the process as soon as this returns, so
                // everything the listener took in and every pending line reaches the file first.
                Hide();
                StopReceiverAndFlush(*this);
                senderHint_.TellAll();
                PostQuitMessage(0);  // should the process live on, the loop ends all the same
            }
            return 0;
        case WM_ACTIVATE:
            if (LOWORD(w) != WA_INACTIVE && HIWORD(w) == 0) {
                const HWND focused = GetFocus();
                const auto panes = TabOrder();  // Memo1 to Memo5, the layout's order
                std::optional<int> focusedPane;
                for (std::size_t i = 0; i < panes.size(); ++i) {
                    if (panes[i] != nullptr && panes[i]->Handle() == focused) {
                        focusedPane = static_cast<int>(i);
                    }
                }
                if (const auto next = PaneToFocusOnActivation(focusedPane, lastFocused_);
                    next && panes[static_cast<std::size_t>(*next)] != nullptr) {
                    SetFocus(panes[static_cast<std::size_t>(*next)]->Handle());
                }
                return 0;
            }
            break;
        case WM_DPICHANGED:
            // Moved to a monitor of another resolution, or the user changed the scale: laid out
            // anew for it, in the rectangle the system suggests.
            ApplyDpi(std::max<UINT>(96, HIWORD(w)), reinterpret_cast<const RECT*>(l));
            return 0;
        case WM_TIMER:
            if (w != kNoticeTimer) break;
            KillTimer(Handle(), kNoticeTimer);
            noticeTimerArmed_ = false;
            ScheduleNotices(senderHint_.TellDue(SenderFormatHint::Clock::now()));
            return 0;
        case WM_SETTINGCHANGE:
        case WM_TIMECHANGE:
            // The regional settings (the Control Panel announces them as "intl"; other programs
            // name nothing) or the clock's zone may have changed: the next event's stamp is made
            // anew, in the formats and zone of now.
            tracker_.Stamp().ReadUserFormats();
            break;
        case WM_CTLCOLORSTATIC: {
            const HDC dc = reinterpret_cast<HDC>(w);
            SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
            SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
            return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
        }
        default:
            break;
    }
    return DefWindowProcW(Handle(), message, w, l);
}

}  // namespace vestrel
