// The event log file, held open only while one event is written: open for appending (created
// when missing), write, close. Main thread only. Open, Write and Close throw EInOutError with the
// operating system's code; the destructor closes quietly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "monitor/io_errors.h"

namespace vestrel {

class EventLogFile {
public:
    EventLogFile() = default;
    ~EventLogFile();
    EventLogFile(const EventLogFile&) = delete;
    EventLogFile& operator=(const EventLogFile&) = delete;

    // Opens `path` (relative to the current directory at this moment) at its end, creating an
    // empty file when none exists. A directory in its place is refused, and so is a file that
    // another program holds locked for itself. Outside Windows a symbolic link is followed only
    // when it belongs to this process's effective user or to root: anyone may plant a link in a
    // directory that others can write, and network text must not reach the file it points to.
    // Closes a file that is still open first.
    void Open(const std::string& path);
    bool IsOpen() const { return handle_ != kNoHandle; }

    // The open file's last byte: nullopt when the file is empty, is no plain file (a FIFO, a
    // device) or may not be read. Reading it changes nothing in the file.
    std::optional<char> LastByte() const;

    // Writes all of `bytes` at the end of the file. On failure, BytesWritten tells how much of
    // them reached the file, so that the caller can keep the rest.
    void Write(std::string_view bytes);
    // Bytes that reached the file since Open.
    std::size_t BytesWritten() const { return written_; }

    // Creates `path` as a new file and opens it; false, with nothing open, when that name is
    // taken already (by a file, a directory or a link). Closes a file that is still open first.
    bool CreateNew(const std::string& path);

    // Which file the open handle reaches and how long it is now: the same device and inode (on
    // Windows the same file ID) is the same file, whatever its name has become.
    struct State {
        std::uint64_t device = 0;
        std::uint64_t index = 0;
        std::uint64_t size = 0;
        bool regular = false;  // a plain file; a FIFO or device has no size that means anything
        bool SameFile(const State& other) const {
            return device == other.device && index == other.index;
        }
    };
    // nullopt when nothing is open or the system does not say.
    std::optional<State> Identify() const;

    // Releases the file; it is released even when the close reports a failure.
    void Close();
    // Releases the file and ignores any failure, for the paths that already carry one.
    void CloseQuietly() noexcept;

    // The user's own directory for what a program keeps between runs, made when missing:
    // $XDG_STATE_HOME/vestrel (by default ~/.local/state/vestrel), on Windows
    // %LOCALAPPDATA%\Vestrel. nullopt when there is none or it cannot be made.
    static std::optional<std::string> UserStateDirectory();
    // Removes a file this program made and could not finish; quiet.
    static void RemoveQuietly(const std::string& path) noexcept;

    // Where the last part of `path` (its file name) begins: after the last separator.
    static std::size_t NameStart(std::string_view path);
    // `name` inside `directory`; `name` alone when `directory` is empty.
    static std::string InDirectory(const std::string& directory, const std::string& name);
    // `path` against the current directory, for notices; `path` itself when that is unknown.
    static std::string Absolute(const std::string& path);

private:
    // A file descriptor, or a Windows HANDLE (whose invalid value is -1 as well).
    static constexpr std::intptr_t kNoHandle = -1;
    std::intptr_t handle_ = kNoHandle;
    std::size_t written_ = 0;
};

}  // namespace vestrel
