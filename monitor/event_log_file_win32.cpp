// The event log file on Windows: CreateFileA for appending with read sharing only, so that while
// an event is written other programs may read the file but not write it; WriteFile; CloseHandle.
// GetLastError codes go into EInOutError as they are.
#include <windows.h>
#include <winternl.h>

#include <cstdlib>
#include <string>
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

bool EventLogFile::CreateNew(const std::string& path) {
    if (IsOpen()) Close();
    const HANDLE file = CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
                                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        // A directory of that name gives ERROR_ACCESS_DENIED, like any refusal: it is one.
        if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS) return false;
        throw EInOutError::FromOsError(static_cast<int>(code));
    }
    handle_ = reinterpret_cast<std::intptr_t>(file);
    written_ = 0;
    return true;
}

std::optional<EventLogFile::State> EventLogFile::Identify() const {
    if (!IsOpen()) return std::nullopt;
    // The file ID alone, without the volume's serial number: asking for the volume costs a trip
    // to the mount manager at every event under Wine, and a file ID of another volume that
    // equals ours could only fool the check under the same name and at the same size.
    IO_STATUS_BLOCK status{};
    FILE_INTERNAL_INFORMATION id{};
    if (NtQueryInformationFile(Handle(handle_), &status, &id, sizeof id, FileInternalInformation) <
        0) {
        return std::nullopt;
    }
    LARGE_INTEGER size{};
    const bool disk = GetFileType(Handle(handle_)) == FILE_TYPE_DISK;
    if (disk && !GetFileSizeEx(Handle(handle_), &size)) return std::nullopt;
    return State{0, static_cast<std::uint64_t>(id.IndexNumber.QuadPart),
                 static_cast<std::uint64_t>(size.QuadPart), disk};
}

std::optional<std::string> EventLogFile::UserStateDirectory() {
    const char* local = std::getenv("LOCALAPPDATA");
    if (local == nullptr || local[0] == '\0') return std::nullopt;
    std::string path = std::string(local) + "\\Vestrel";
    if (!CreateDirectoryA(path.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
        return std::nullopt;
    }
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return std::nullopt;
    }
    return path;
}

void EventLogFile::RemoveQuietly(const std::string& path) noexcept { DeleteFileA(path.c_str()); }

std::size_t EventLogFile::NameStart(std::string_view path) {
    // "C:name" names a file in drive C's current directory: the colon ends the drive part.
    const std::size_t separator = path.find_last_of("\\/:");
    return separator == std::string_view::npos ? 0 : separator + 1;
}

std::string EventLogFile::InDirectory(const std::string& directory, const std::string& name) {
    if (directory.empty()) return name;
    const char last = directory.back();
    return last == '\\' || last == '/' || last == ':' ? directory + name : directory + '\\' + name;
}

std::string EventLogFile::Absolute(const std::string& path) {
    const DWORD needed = GetFullPathNameA(path.c_str(), 0, nullptr, nullptr);
    if (needed == 0) return path;
    std::string full(needed, '\0');
    const DWORD length = GetFullPathNameA(path.c_str(), needed, full.data(), nullptr);
    if (length == 0 || length >= needed) return path;
    full.resize(length);
    return full;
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
