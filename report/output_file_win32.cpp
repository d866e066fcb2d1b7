// Identity by the volume's serial number and the file index of an open handle; the temporary file
// made with CREATE_NEW beside the output and moved over it with MoveFileEx; a symbolic link
// followed to its final path; a device (NUL, CON) or a pipe written through its handle.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>

#include "report/output_file.h"
#include "report/report_error.h"
#include "report/system_error_win32.h"

namespace vestrel::report {
// FILE_FLAG_BACKUP_SEMANTICS lets a directory be opened as well, so it too has an identity.
std::optional<FileIdentity> IdentifyFile(const std::string& path) {
    // No access asked: reading the identity needs none, and a file open elsewhere still answers.
    HANDLE h = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    const BOOL ok = GetFileInformationByHandle(h, &info);
    // Closed before the result is tested, so both ways out release the handle.
    CloseHandle(h);
    if (!ok) return std::nullopt;
    // The two index halves make one 64-bit number: high 1 and low 2 give 0x100000002.
    return FileIdentity{
        info.dwVolumeSerialNumber,
        (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

struct StreamedOutputFile::Handle {
    HANDLE h = INVALID_HANDLE_VALUE;
    std::string place;  // the file moved over: `path`, or the file its link names
};

StreamedOutputFile::StreamedOutputFile(const std::string& path)
    : path_(path), handle_(std::make_unique<Handle>()) {
    handle_->place = path;
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES || GetLastError() != ERROR_FILE_NOT_FOUND) {
        HANDLE existing =
            CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (existing != INVALID_HANDLE_VALUE) {
            if (GetFileType(existing) != FILE_TYPE_DISK) {
                // A device or a pipe: written to as it is.
                handle_->h = existing;
                return;
            }
            if (attributes != INVALID_FILE_ATTRIBUTES &&
                (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
                // A symbolic link: the file it names is the one replaced.
                char final[MAX_PATH * 4] = {};
                const DWORD n =
                    GetFinalPathNameByHandleA(existing, final, sizeof final, FILE_NAME_NORMALIZED);
                if (n > 0 && n < sizeof final) handle_->place.assign(final, n);
            }
            CloseHandle(existing);
        }
    }
    for (int attempt = 0; handle_->h == INVALID_HANDLE_VALUE; ++attempt) {
        temporary_ = handle_->place + ".part-" + std::to_string(GetCurrentProcessId()) + "-" +
                     std::to_string(attempt);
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
    if (temporary_.empty()) {
        // Written where it is: nothing to move.
        CloseHandle(handle_->h);
        handle_->h = INVALID_HANDLE_VALUE;
        return;
    }
    if (!FlushFileBuffers(handle_->h)) Fail(GetLastError());
    CloseHandle(handle_->h);
    handle_->h = INVALID_HANDLE_VALUE;
    if (!MoveFileExA(temporary_.c_str(), handle_->place.c_str(),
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

TemporaryFile CreateTemporaryFile(const std::string& stem) {
    char folder[MAX_PATH + 1] = {};
    char name[MAX_PATH + 1] = {};
    const DWORD n = GetTempPathA(sizeof folder, folder);
    if (n == 0 || n > MAX_PATH) throw ReportError("cannot find the temporary folder");
    // Makes the file, with a name no other has.
    if (GetTempFileNameA(folder, stem.substr(0, 3).c_str(), 0, name) == 0) {
        throw ReportError(std::string("cannot make a temporary file in ") + folder + ": " +
                          SystemErrorText(GetLastError()));
    }
    std::FILE* file = std::fopen(name, "wb");
    if (file == nullptr) {
        DeleteFileA(name);
        throw ReportError(std::string("cannot make a temporary file ") + name);
    }
    return {name, file};
}

std::FILE* BinaryStandardInput() {
    _setmode(_fileno(stdin), _O_BINARY);
    return stdin;
}

}  // namespace vestrel::report
