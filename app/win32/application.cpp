#include "app/win32/application.h"

#include <objbase.h>

#include <atomic>
#include <stdexcept>
#include <string>

#include "app/error_text.h"
#include "app/standard_error_win32.h"
#include "app/win32/form1.h"
#include "app/win32/wide_text.h"
#include "syslog/main_thread_handoff.h"

namespace vestrel {

namespace {

constexpr const wchar_t* kWakeClass = L"TApplicationWake";
constexpr UINT kWakeMessage = WM_APP + 1;
constexpr int kIconResource = 1;

ATOM RegisterWakeClass(WNDPROC procedure) {
    WNDCLASSEXW c{};
    c.cbSize = sizeof c;
    c.lpfnWndProc = procedure;
    c.hInstance = GetModuleHandleW(nullptr);
    c.lpszClassName = kWakeClass;
    return RegisterClassExW(&c);
}

// How the process was asked to show its first window.
int StartShowCommand() {
    STARTUPINFOW start{};
    start.cb = sizeof start;
    GetStartupInfoW(&start);
    if ((start.dwFlags & STARTF_USESHOWWINDOW) == 0) return SW_SHOWNORMAL;
    switch (start.wShowWindow) {
        case SW_SHOWMINNOACTIVE:
        case SW_SHOWMINIMIZED:
        case SW_MINIMIZE:
            return SW_SHOWMINNOACTIVE;
        case SW_SHOWMAXIMIZED:
            return SW_SHOWMAXIMIZED;
        default:
            return SW_SHOWNORMAL;
    }
}

void ShowStartErrorBox(const std::exception& failure) noexcept {
    try {
        char path[MAX_PATH] = {};
        GetModuleFileNameA(nullptr, path, MAX_PATH);
        // The start-up routine's offset in the program file: where the failed start was caught,
        // which is as close to the cause as an optimised build can name.
        const auto base = reinterpret_cast<std::uintptr_t>(GetModuleHandleW(nullptr));
        const auto where = reinterpret_cast<std::uintptr_t>(&ShowStartErrorBox);
        const std::string text = StartErrorTextFor(failure, path, where, base, "\r\n");
        // Standard error may be a pipe nobody reads: the box must come all the same.
        ToStandardErrorWithoutWaiting(text);
        MessageBoxW(nullptr, SystemText(text).c_str(), L"Application Error",
                    MB_ICONSTOP | MB_OK | MB_TASKMODAL);
    } catch (...) {
        // Nothing more can be shown.
    }
}

}  // namespace

// Shared with the listener's wake-up hook, which may outlive a moment of the application object.
struct TApplication::TWakeSignal {
    HWND window = nullptr;
    HANDLE event = nullptr;  // auto-reset
    // Set only while the main loop waits in WaitForMessages.
    std::atomic<bool> loopWaiting{false};
    TWakeSignal() = default;
    TWakeSignal(const TWakeSignal&) = delete;
    TWakeSignal& operator=(const TWakeSignal&) = delete;
    ~TWakeSignal() {
        if (event != nullptr) CloseHandle(event);
    }
};

TApplication::TComApartment::TComApartment()
    : joined(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {
    // Without COM the program still runs; screen readers then see the panes as plain windows.
}

TApplication::TComApartment::~TComApartment() {
    if (joined) CoUninitialize();
}

TApplication::TApplication(HINSTANCE instance)
    : instance_(instance), icon_(LoadIconW(instance, MAKEINTRESOURCEW(kIconResource))) {}

std::unique_ptr<TForm1> TApplication::BuildForm() {
    MakeWakeWindow();  // before the receiver starts: the listener wakes the loop through it
    return std::make_unique<TForm1>(icon_);
}

void TApplication::ShowStartError(const std::exception& failure) const noexcept {
    ShowStartErrorBox(failure);
}

void TApplication::Run(TForm1& form) {
    form.Show(StartShowCommand());
    RunLoop();
}

void TApplication::Hide(TForm1& form) { form.Hide(); }

void TApplication::MakeWakeWindow() {
    static const ATOM registered = RegisterWakeClass(&TApplication::WakeProc);
    if (registered == 0) throw std::runtime_error("the wake-up window class cannot be registered");
    wake_ = TWindowHandle(CreateWindowExW(0, kWakeClass, Wide(kApplicationTitle).c_str(), 0, 0, 0,
                                          0, 0, HWND_MESSAGE, nullptr, instance_, nullptr));
    if (wake_.Get() == nullptr) throw std::runtime_error("the wake-up window cannot be created");
    auto signal = std::make_shared<TWakeSignal>();
    signal->window = wake_.Get();
    signal->event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (signal->event == nullptr) throw std::runtime_error("the wake-up event cannot be created");
    wakeSignal_ = signal;
    SetMainThreadWakeHook([signal] {
        // The main loop in its own wait is woken by the event: under Wine that saves the main
        // thread two round trips to the Wine server a wake-up, one to fetch a message and one to
        // look for the next. Anywhere else a message, posted to a window, not to the thread,
        // which keeps it alive through modal loops such as an error box, a menu or a window
        // being moved: they dispatch it like any other message.
        const bool sent = signal->loopWaiting.load()
                              ? SetEvent(signal->event) != FALSE
                              : PostMessageW(signal->window, kWakeMessage, 0, 0) != FALSE;
        if (!sent) throw std::runtime_error("wake-up lost");
    });
}

TApplication::~TApplication() { SetMainThreadWakeHook(nullptr); }

LRESULT CALLBACK TApplication::WakeProc(HWND window, UINT message, WPARAM w, LPARAM l) {
    if (message == kWakeMessage) {
        RunQueuedCalls();  // a call's failure stays with its call
        return 0;
    }
    return DefWindowProcW(window, message, w, l);
}

void TApplication::RunLoop() {
    for (;;) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) return;
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        // Idle: nothing waits in the window queue, so queued deliveries run now.
        RunQueuedCalls();
        WaitForMessages();
    }
}

void TApplication::WaitForMessages() {
    TWakeSignal& signal = *wakeSignal_;
    for (;;) {
        signal.loopWaiting.store(true);
        // Input that came before the wait, still unread, ends it too.
        const DWORD woken = MsgWaitForMultipleObjectsEx(1, &signal.event, INFINITE, QS_ALLINPUT,
                                                        MWMO_INPUTAVAILABLE);
        signal.loopWaiting.store(false);
        // Also after a window message: a wake-up meant for the wait may have come as it ended,
        // and the message's handling may be a modal loop, which the event does not reach.
        RunQueuedCalls();
        if (woken == WAIT_OBJECT_0) continue;  // only the listener: nothing new in the queue
        if (woken == WAIT_FAILED) WaitMessage();
        return;
    }
}

}  // namespace vestrel
