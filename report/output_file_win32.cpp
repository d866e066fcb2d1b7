// Identity by the volume's serial number and the file index of an open handle; the temporary file
// made with CREATE_NEW beside the output and moved over it with MoveFileEx.
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>

#include "report/output_file.h"
#include "report/report_error.h"
#include "report/system_error_win32.h"

namespace vestrel::report {
std::optional<FileIdentity> IdentifyFile(const std::string& path) {
    // No access asked: reading the identity needs none, and a file open elsewhere still answers.
    HANDLE h = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    const BOOL ok = GetFileInformationByHandle(h, &info);
    CloseHandle(h);
    if (!ok) return std::nullopt;
    return FileIdentity{
        info.dwVolumeSerialNumber,
        (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

struct StreamedOutputFile::Handle {
    HANDLE h = INVALID_HANDLE_VALUE;
};

StreamedOutputFile::StreamedOutputFile(const std::string& path)
    : path_(path), handle_(std::make_unique<Handle>()) {
    for (int attempt = 0; handle_->h == INVALID_HANDLE_VALUE; ++attempt) {
        temporary_ =
            path + ".part-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(attempt);
        handle_->h = CreateFileA(temporary_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle_->h == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            if (error != ERROR_FILE_EXISTS || attempt >= 100) {
                temporary_.clear();
                Fail(error);
            }
        }
    }
}

StreamedOutputFile::~StreamedOutputFile() {
    if (handle_->h != INVALID_HANDLE_VALUE) CloseHandle(handle_->h);
    if (!temporary_.empty()) DeleteFileA(temporary_.c_str());
}

void StreamedOutputFile::Fail(unsigned long error) {
    if (handle_->h != INVALID_HANDLE_VALUE) CloseHandle(handle_->h);
    handle_->h = INVALID_HANDLE_VALUE;
    if (!temporary_.empty()) DeleteFileA(temporary_.c_str());
    temporary_.clear();
    throw ReportError("cannot write " + path_ + ": " + SystemErrorText(error));
}

void StreamedOutputFile::Write(std::string_view bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1 << 24));
        DWORD written = 0;
        if (!WriteFile(handle_->h, bytes.data() + done, chunk, &written, nullptr)) {
            Fail(GetLastError());
        }
        done += written;
    }
}

void StreamedOutputFile::Finish() {
    if (!FlushFileBuffers(handle_->h)) Fail(GetLastError());
    CloseHandle(handle_->h);
    handle_->h = INVALID_HANDLE_VALUE;
    if (!MoveFileExA(temporary_.c_str(), path_.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        Fail(GetLastError());
    }
    temporary_.clear();
}

void WriteOutputFile(const std::string& path, const std::string& bytes) {
    StreamedOutputFile file(path);
    file.Write(bytes);
    file.Finish();
}

bool StandardErrorIsTerminal() { return _isatty(_fileno(stderr)) != 0; }

}  // namespace vestrel::report
