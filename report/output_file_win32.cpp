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

void WriteOutputFile(const std::string& path, const std::string& bytes) {
    const auto fail = [&](DWORD error) {
        throw ReportError("cannot write " + path + ": " + SystemErrorText(error));
    };
    const auto writeAll = [&](HANDLE h, const auto& abandon) {
        for (std::size_t done = 0; done < bytes.size();) {
            const DWORD chunk =
                static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1 << 24));
            DWORD written = 0;
            if (!WriteFile(h, bytes.data() + done, chunk, &written, nullptr)) {
                abandon(GetLastError());
            }
            done += written;
        }
    };
    std::string place = path;
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES || GetLastError() != ERROR_FILE_NOT_FOUND) {
        HANDLE existing =
            CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (existing != INVALID_HANDLE_VALUE) {
            if (GetFileType(existing) != FILE_TYPE_DISK) {
                // A device or a pipe: written to as it is.
                writeAll(existing, [&](DWORD error) {
                    CloseHandle(existing);
                    fail(error);
                });
                CloseHandle(existing);
                return;
            }
            if (attributes != INVALID_FILE_ATTRIBUTES &&
                (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
                // A symbolic link: the file it names is the one replaced.
                char final[MAX_PATH * 4] = {};
                const DWORD n =
                    GetFinalPathNameByHandleA(existing, final, sizeof final, FILE_NAME_NORMALIZED);
                if (n > 0 && n < sizeof final) place.assign(final, n);
            }
            CloseHandle(existing);
        }
    }
    std::string temporary;
    HANDLE h = INVALID_HANDLE_VALUE;
    for (int attempt = 0; h == INVALID_HANDLE_VALUE; ++attempt) {
        temporary = place + ".part-" + std::to_string(GetCurrentProcessId()) + "-" +
                    std::to_string(attempt);
        h = CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            if (error != ERROR_FILE_EXISTS || attempt >= 100) fail(error);
        }
    }
    const auto abandon = [&](DWORD error) {
        CloseHandle(h);
        DeleteFileA(temporary.c_str());
        fail(error);
    };
    writeAll(h, abandon);
    if (!FlushFileBuffers(h)) abandon(GetLastError());
    CloseHandle(h);
    if (!MoveFileExA(temporary.c_str(), place.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD error = GetLastError();
        DeleteFileA(temporary.c_str());
        fail(error);
    }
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
