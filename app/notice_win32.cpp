// The administrator's notices on Windows: standard error when it was redirected, the Application
// event log (source "Vestrel") and %LOCALAPPDATA%\Vestrel\notices.txt. Never throws.
//
// Standard error may be a pipe nobody reads or a console whose output is paused; a program that
// wrote there itself would stop taking events at its first notice and never end. So the caller
// only hands the line to the notice layer's own writer, a thread that does the waiting write,
// with a queue of its own: a line that finds the queue full is dropped and counted, and the
// writer says how many, in their place, once standard error takes lines again. Whether a pipe has
// room cannot be asked (Wine gives a pipe's write end no free space at all), so nothing here asks.
// The event log (a message to the log service) and notices.txt (an append to a local file) wait
// for no reader and are written by the caller, as before.
#include <windows.h>
// clang-format off
#include <knownfolders.h>
#include <shlobj.h>
// clang-format on

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "app/notice.h"
#include "app/standard_error_win32.h"
#include "monitor/system_text_win32.h"

namespace vestrel {
namespace {

// Lines that wait for standard error at most; more than a screenful, so that a burst at start
// (a sender in the wrong format on several points) outlasts a slow console.
constexpr std::size_t kWaitingLines = 64;
// How long the program's end waits for the writer to empty its queue: a reader that is merely
// slow gets the last notices, one that never reads does not hold the end.
constexpr auto kEndGrace = std::chrono::milliseconds(100);

// The writer of standard error: one thread, started with the first notice while standard error
// exists, that lives until the program ends (it is never joined: a write that never returns must
// not hold the end, and the process's end takes the thread with it).
class TStandardErrorWriter {
public:
    explicit TStandardErrorWriter(HANDLE handle) : shared_(std::make_shared<TShared>()) {
        std::thread(&Write, shared_, handle).detach();
    }
    TStandardErrorWriter(const TStandardErrorWriter&) = delete;
    TStandardErrorWriter& operator=(const TStandardErrorWriter&) = delete;

    // At the program's end: what is queued gets kEndGrace to go, the rest is left.
    ~TStandardErrorWriter() {
        std::unique_lock lock(shared_->lock);
        shared_->ending = true;
        shared_->changed.notify_all();
        shared_->changed.wait_for(lock, kEndGrace,
                                  [this] { return shared_->lines.empty() && !shared_->writing; });
    }

    // Queues `text` (a whole line with its CR LF); never waits for the write.
    void Give(std::string text) {
        const std::lock_guard lock(shared_->lock);
        if (shared_->lines.size() >= kWaitingLines) {
            ++shared_->lines.back().droppedAfter;
            return;
        }
        shared_->lines.push_back({std::move(text), 0});
        shared_->changed.notify_all();
    }

private:
    struct TLine {
        std::string text;
        std::size_t droppedAfter;  // lines that found the queue full after this one came
    };
    // Kept by the writer too, so that it stays valid for a write that returns after the
    // program's end has stopped waiting for it.
    struct TShared {
        std::mutex lock;
        std::condition_variable changed;
        std::deque<TLine> lines;
        bool writing = false;
        bool ending = false;
    };

    // Where `count` lines found the queue full; in English, as the count is the writer's own.
    static std::string LeftOutLine(std::size_t count) {
        return "Vestrel: " + std::to_string(count) +
               (count == 1 ? " more notice was left out here: standard error did not take it in "
                             "time.\r\n"
                           : " more notices were left out here: standard error did not take "
                             "them in time.\r\n");
    }

    static void WriteAll(HANDLE handle, std::string_view text) {
        while (!text.empty()) {
            DWORD written = 0;
            if (!WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written,
                           nullptr) ||
                written == 0)
                return;  // closed or failed: the line is lost, there is nowhere to say so
            text.remove_prefix(written);
        }
    }

    static void Write(std::shared_ptr<TShared> shared, HANDLE handle) noexcept {
        try {
            std::unique_lock lock(shared->lock);
            for (;;) {
                shared->changed.wait(lock,
                                     [&] { return !shared->lines.empty() || shared->ending; });
                if (shared->lines.empty()) return;  // the end, and nothing left
                const TLine line = std::move(shared->lines.front());
                shared->lines.pop_front();
                shared->writing = true;
                lock.unlock();
                WriteAll(handle, line.text);
                if (line.droppedAfter != 0) WriteAll(handle, LeftOutLine(line.droppedAfter));
                lock.lock();
                shared->writing = false;
                shared->changed.notify_all();
            }
        } catch (...) {
            // Out of memory or a broken lock: the writer stops, later lines wait in the queue.
        }
    }

    std::shared_ptr<TShared> shared_;
};

}  // namespace

void ToStandardErrorWithoutWaiting(std::string_view text) noexcept {
    try {
        // A window program started from Explorer has no standard error; one started with "2>"
        // has.
        const HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
        if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return;
        // The notice layer's one writer, for every thread's notices; made at the first of them.
        static TStandardErrorWriter writer(handle);
        writer.Give(std::string(text));
    } catch (...) {
        // Out of memory, or no thread to be had: the text is dropped.
    }
}

namespace {

// Event 1 of the source "Vestrel" is the line itself ("%1" in the program's message table);
// the installer registers vestrel.exe as the source's message file.
constexpr DWORD kNoticeEvent = 1;

void ToEventLog(std::string_view line) {
    const HANDLE source = RegisterEventSourceW(nullptr, L"Vestrel");
    if (source == nullptr) return;
    const std::wstring text = SystemText(line);
    LPCWSTR strings[] = {text.c_str()};
    ReportEventW(source, EVENTLOG_WARNING_TYPE, 0, kNoticeEvent, nullptr, 1, 0, strings, nullptr);
    DeregisterEventSource(source);
}

void ToNoticesFile(std::string_view line) {
    PWSTR folder = nullptr;
    if (FAILED(SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_CREATE, nullptr, &folder))) {
        CoTaskMemFree(folder);
        return;
    }
    std::wstring path = std::wstring(folder) + L"\\Vestrel";
    CoTaskMemFree(folder);
    CreateDirectoryW(path.c_str(), nullptr);  // already there after the first notice
    path += L"\\notices.txt";
    const HANDLE file =
        CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    SYSTEMTIME now{};
    GetLocalTime(&now);
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04u-%02u-%02u %02u:%02u:%02u  ", now.wYear, now.wMonth,
                  now.wDay, now.wHour, now.wMinute, now.wSecond);
    // One write per line, so that two programs appending at once keep their lines whole.
    const std::string text = stamp + std::string(line) + "\r\n";
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
}

}  // namespace

void Notice(std::string_view line) noexcept {
    try {
        ToStandardErrorWithoutWaiting(std::string(line) + "\r\n");
        ToEventLog(line);
        ToNoticesFile(line);
    } catch (...) {
        // Out of memory for one line: the notice is dropped.
    }
}

}  // namespace vestrel
