// The installer's texts as Windows reads them, for the installer test: the package's strings
// through Windows Installer (msi.dll turns them from the package's code page into Unicode), and
// each shortcut's name and description as the shell takes them from the program the shortcut
// points at (an indirect string "@file,-id", as Explorer and the Start menu resolve it, in the
// user's language).
// Usage: shortcut_texts <package.msi> <folder the programs are installed in>
// Writes UTF-8 lines, tab-separated:
//   condition <launch condition> <its message>
//   <shortcut> name <Name column> <the name from the program's resources>
//   <shortcut> description <Description column> <the description from the program's resources>
#include <windows.h>
// clang-format off
#include <msi.h>
#include <msiquery.h>
#include <shlwapi.h>
// clang-format on

#include <cstdio>
#include <map>
#include <stdexcept>
#include <string>

namespace {

// One Windows Installer handle, closed when it goes.
class MsiHandle {
public:
    MsiHandle() = default;
    MsiHandle(const MsiHandle&) = delete;
    MsiHandle& operator=(const MsiHandle&) = delete;
    ~MsiHandle() {
        if (handle_ != 0) MsiCloseHandle(handle_);
    }
    MSIHANDLE* out() { return &handle_; }
    MSIHANDLE get() const { return handle_; }

private:
    MSIHANDLE handle_ = 0;
};

void Check(UINT status, const char* what) {
    if (status != ERROR_SUCCESS)
        throw std::runtime_error(std::string(what) + ": error " + std::to_string(status));
}

std::wstring Field(MSIHANDLE record, UINT field) {
    DWORD length = 0;
    wchar_t empty[1] = {};
    const UINT status = MsiRecordGetStringW(record, field, empty, &length);
    if (status == ERROR_SUCCESS) return L"";
    if (status != ERROR_MORE_DATA) Check(status, "MsiRecordGetString");
    std::wstring text(length + 1, L'\0');
    ++length;
    Check(MsiRecordGetStringW(record, field, text.data(), &length), "MsiRecordGetString");
    text.resize(length);
    return text;
}

// Every row of `query`, each as its fields.
template <typename Row>
void EachRow(MSIHANDLE database, const wchar_t* query, Row row) {
    MsiHandle view;
    Check(MsiDatabaseOpenViewW(database, query, view.out()), "MsiDatabaseOpenView");
    Check(MsiViewExecute(view.get(), 0), "MsiViewExecute");
    for (;;) {
        MsiHandle record;
        const UINT status = MsiViewFetch(view.get(), record.out());
        if (status == ERROR_NO_MORE_ITEMS) return;
        Check(status, "MsiViewFetch");
        row(record.get());
    }
}

std::string Utf8(const std::wstring& text) {
    if (text.empty()) return "";
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), size,
                        nullptr, nullptr);
    return bytes;
}

// The string `id` of `file` as the shell reads an indirect string; empty when there is none.
std::wstring Indirect(const std::wstring& file, int id) {
    const std::wstring source = L"@" + file + L",-" + std::to_wstring(id);
    wchar_t text[1024] = {};
    if (FAILED(SHLoadIndirectString(source.c_str(), text, ARRAYSIZE(text), nullptr))) return L"";
    return text;
}

// "[#FileKey]", the form the Shortcut table names a program in, as that file's installed path.
std::wstring Resolve(const std::wstring& formatted,
                     const std::map<std::wstring, std::wstring>& files,
                     const std::wstring& folder) {
    if (formatted.size() < 4 || formatted.compare(0, 2, L"[#") != 0 || formatted.back() != L']')
        return L"";
    const auto file = files.find(formatted.substr(2, formatted.size() - 3));
    return file == files.end() ? L"" : folder + L"\\" + file->second;
}

void Line(const std::wstring& text) {
    const std::string bytes = Utf8(text + L"\n");
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) {
        std::fputs("usage: shortcut_texts <package.msi> <installed folder>\n", stderr);
        return 2;
    }
    try {
        MsiHandle database;
        Check(MsiOpenDatabaseW(argv[1], MSIDBOPEN_READONLY, database.out()), "MsiOpenDatabase");
        EachRow(
            database.get(), L"SELECT `Condition`, `Description` FROM `LaunchCondition`",
            [](MSIHANDLE row) { Line(L"condition\t" + Field(row, 1) + L"\t" + Field(row, 2)); });
        // A file's name in the File table is "short|long" or only the one.
        std::map<std::wstring, std::wstring> files;
        EachRow(database.get(), L"SELECT `File`, `FileName` FROM `File`", [&](MSIHANDLE row) {
            const std::wstring name = Field(row, 2);
            files[Field(row, 1)] = name.substr(name.find(L'|') + 1);
        });
        const std::wstring folder = argv[2];
        EachRow(
            database.get(),
            L"SELECT `Shortcut`, `Name`, `Description`, `DisplayResourceDLL`, "
            L"`DisplayResourceId`, `DescriptionResourceDLL`, `DescriptionResourceId` "
            L"FROM `Shortcut`",
            [&](MSIHANDLE row) {
                const std::wstring shortcut = Field(row, 1), name = Field(row, 2);
                Line(shortcut + L"\tname\t" + name.substr(name.find(L'|') + 1) + L"\t" +
                     Indirect(Resolve(Field(row, 4), files, folder), MsiRecordGetInteger(row, 5)));
                Line(shortcut + L"\tdescription\t" + Field(row, 3) + L"\t" +
                     Indirect(Resolve(Field(row, 6), files, folder), MsiRecordGetInteger(row, 7)));
            });
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "shortcut_texts: %s\n", failure.what());
        return 1;
    }
    return 0;
}
