// Holds a file open without sharing it, as another program that locks the event log file does:
// opens <path> with no sharing, writes "held" to <path>.held, and keeps the file until a file
// <path>.release appears (60 s at most). Exit code 1 when the file could not be opened.
#include <windows.h>

#include <string>

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const std::string path = argv[1];
    const HANDLE file =
        CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 1;
    const HANDLE held =
        CreateFileA((path + ".held").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
    const std::string release = path + ".release";
    for (int i = 0; i < 600 && GetFileAttributesA(release.c_str()) == INVALID_FILE_ATTRIBUTES;
         ++i) {
        Sleep(100);
    }
    CloseHandle(file);
    return 0;
}
