// The files the report reads and writes, told apart by what they are rather than by their names:
// a path, a symbolic link or a hard link to one file have one identity (device and inode; on
// Windows the volume's serial number and the file index). A regular output file is written to a
// new file beside its place and renamed over it, so an interrupted run leaves the old page whole;
// anything else (a device such as /dev/null or /dev/stdout, a FIFO) is written where it is and
// never replaced; a symbolic link is followed, and the file it names is the one replaced.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vestrel::report {

struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t file = 0;
    bool operator==(const FileIdentity&) const = default;
};

// The identity of the file `path` names, following links; nullopt when there is none to open.
std::optional<FileIdentity> IdentifyFile(const std::string& path);

// Puts `bytes` at `path`, as above. Throws ReportError ("cannot write PATH: reason"); a regular
// file's temporary file is then gone and `path` untouched.
void WriteOutputFile(const std::string& path, const std::string& bytes);

// A file written as the report goes, through a temporary file in the same folder that Finish
// renames over `path`: a run that fails or is interrupted leaves the old file whole, and a reader
// of the folder (node_exporter's textfile collector, a loader) never sees half of it. Throws
// ReportError ("cannot write PATH: reason"); without Finish the temporary file is removed.
class StreamedOutputFile {
public:
    explicit StreamedOutputFile(const std::string& path);
    ~StreamedOutputFile();
    StreamedOutputFile(const StreamedOutputFile&) = delete;
    StreamedOutputFile& operator=(const StreamedOutputFile&) = delete;

    void Write(std::string_view bytes);
    void Finish();

private:
    struct Handle;
    [[noreturn]] void Fail(unsigned long error);
    std::string path_;
    std::string temporary_;
    std::unique_ptr<Handle> handle_;
};

// True when standard error is a terminal (the progress line goes there only then).
bool StandardErrorIsTerminal();

// A new empty file of this process's own in the temporary folder ($TMPDIR or /tmp; on Windows
// %TEMP%), its name starting with `stem`, open for writing in binary. Throws ReportError.
struct TemporaryFile {
    std::string path;
    std::FILE* file;  // the caller's to close
};
TemporaryFile CreateTemporaryFile(const std::string& stem);

// Standard input, switched to binary on Windows.
std::FILE* BinaryStandardInput();

}  // namespace vestrel::report
