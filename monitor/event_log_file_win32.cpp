// The event log file on Windows: CreateFileA for appending with read sharing only, so that while
// an event is written other programs may read the file but not write it; WriteFile; CloseHandle.
// GetLastError codes go into EInOutError as they are.
#include <windows.h>

#include <utility>

#include "monitor/event_log_file.h"

namespace vestrel {
namespace {

HANDLE Handle(std::intptr_t value) { return reinterpret_cast<HANDLE>(value); }

[[noreturn]] void ThrowLastError() {
    throw EInOutError::FromOsError(static_cast<int>(GetLastError()));
}

}  // namespace

void EventLogFile::Open(const std::string& path) {
    if (IsOpen()) Close();
    // FILE_APPEND_DATA alone: every write lands at the end, whoever else appends meanwhile.
    // A directory in the file's place fails with code 5.
    const HANDLE file = CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) ThrowLastError();
    handle_ = reinterpret_cast<std::intptr_t>(file);
    written_ = 0;
}

std::optional<char> EventLogFile::LastByte() const {
    if (!IsOpen() || GetFileType(Handle(handle_)) != FILE_TYPE_DISK) return std::nullopt;
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(Handle(handle_), &size) || size.QuadPart == 0) return std::nullopt;
    // The file is open for appending only: the byte is read through a second handle of the same
    // file, which shares the open one's writing.
    const HANDLE reader =
        ReOpenFile(Handle(handle_), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, 0);
    if (reader == INVALID_HANDLE_VALUE) return std::nullopt;
    const ULONGLONG at = static_cast<ULONGLONG>(size.QuadPart) - 1;
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(at);
    where.OffsetHigh = static_cast<DWORD>(at >> 32);
    char last = 0;
    DWORD read = 0;
    const BOOL ok = ReadFile(reader, &last, 1, &read, &where);
    CloseHandle(reader);
    if (!ok || read != 1) return std::nullopt;
    return last;
}

void EventLogFile::Write(std::string_view bytes) {
    if (!IsOpen()) throw EInOutError::FromOsError(ERROR_INVALID_HANDLE);
    while (!bytes.empty()) {
        const DWORD chunk =
            bytes.size() > 0x40000000u ? 0x40000000u : static_cast<DWORD>(bytes.size());
        DWORD n = 0;
        if (!WriteFile(Handle(handle_), bytes.data(), chunk, &n, nullptr)) ThrowLastError();
        // A write that takes nothing would otherwise loop for ever.
        if (n == 0) throw EInOutError::FromOsError(ERROR_WRITE_FAULT);
        written_ += n;
        bytes.remove_prefix(n);
    }
}

void EventLogFile::Close() {
    if (!IsOpen()) return;
    const HANDLE file = Handle(std::exchange(handle_, kNoHandle));
    if (!CloseHandle(file)) ThrowLastError();
}

void EventLogFile::CloseQuietly() noexcept {
    if (!IsOpen()) return;
    CloseHandle(Handle(std::exchange(handle_, kNoHandle)));
}

}  // namespace vestrel
