// The main window as a Win32 top-level window of its own class: five read-only panes over the
// tracker's lists, their captions, and the syslog receiver whose messages drive the tracker.
// Main thread only. Construction raises the receiver's start-up failures; the partly built window
// is then destroyed again with everything it owns.
#pragma once

#include <windows.h>

#include <array>
#include <memory>
#include <optional>
#include <type_traits>

#include "app/sender_format_hint.h"
#include "app/win32/text_pane.h"
#include "app/win32/window_handle.h"
#include "monitor/roaming_tracker.h"

namespace vestrel {

class TSyslogServer;
class TSysLogMessage;
class TSocketHandle;

class TForm1 {
public:
    // `icon` is the program's; the window is built hidden and the receiver started last.
    explicit TForm1(HICON icon);
    ~TForm1();
    TForm1(const TForm1&) = delete;
    TForm1& operator=(const TForm1&) = delete;

    HWND Handle() const { return window_.Get(); }
    // The first call centres the window over the whole desktop, then shows it with
    // `showCommand` (normal, maximised, or minimised without activation).
    void Show(int showCommand);
    void Hide();

private:
    // Declared first: the lists outlive the panes that show them.
    RoamingTracker tracker_;
    SenderFormatHint senderHint_;  // beside the tracker, for the same deliveries
    struct TFontDeleter {
        void operator()(HFONT font) const { DeleteObject(font); }
    };
    std::unique_ptr<std::remove_pointer_t<HFONT>, TFontDeleter> font_;
    UINT dpi_ = 96;  // the resolution the window is laid out for
    TWindowHandle window_;

public:
    // The window's parts, in the order the window declares them.
    std::unique_ptr<TTextPane> Memo1;
    std::unique_ptr<TSyslogServer> SyslogServer1;
    std::unique_ptr<TTextPane> Memo2;
    TWindowHandle Label1;
    TWindowHandle Label2;
    TWindowHandle Label3;
    std::unique_ptr<TTextPane> Memo3;
    std::unique_ptr<TTextPane> Memo4;
    TWindowHandle Label4;
    std::unique_ptr<TTextPane> Memo5;
    TWindowHandle Label5;
    void SyslogServer1Syslog(TSyslogServer& Sender, TSysLogMessage& ASysLogMessage,
                             TSocketHandle& ABinding);

    RoamingTracker& Tracker() { return tracker_; }

private:
    static ATOM RegisterClass(HICON icon);
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM w, LPARAM l);
    LRESULT Handle(UINT message, WPARAM w, LPARAM l);
    std::unique_ptr<TTextPane> MakePane(int index);
    HWND MakeLabel(int index);
    void FocusNext(HWND from, bool backwards);
    std::array<TTextPane*, 5> TabOrder() const;
    // Lays the window out for `dpi`: its font, size (the suggested outer rectangle when the
    // system gives one) and parts.
    void ApplyDpi(UINT dpi, const RECT* suggested);
    RECT PaneBounds(int index) const;
    RECT LabelBounds(int index) const;
    // Has the window's notice timer go off after `wait`.
    void ScheduleNotices(std::optional<std::chrono::milliseconds> wait);
    static constexpr UINT_PTR kNoticeTimer = 1;
    bool noticeTimerArmed_ = false;
    int Scaled(int length) const;

    bool placed_ = false;
    std::optional<int> lastFocused_;  // the pane that had the focus last, given back on activation
};

}  // namespace vestrel
