// The files the report reads and writes, told apart by what they are rather than by their names:
// a path, a symbolic link or a hard link to one file have one identity (device and inode; on
// Windows the volume's serial number and the file index). The output is written to a new file
// beside its place and renamed over it, so an interrupted run leaves the old page whole.
#pragma once

#include <cstdint>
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

// Puts `bytes` at `path` through a temporary file in the same folder. Throws ReportError
// ("cannot write PATH: reason"); the temporary file is then gone and `path` untouched.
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

}  // namespace vestrel::report
