// Runs the real program as a child process in a directory of its own, sends it syslog datagrams
// on 127.0.0.1:514 and reads back "Mikrotik.txt". For tests inside a private network namespace.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/temp_dir.h"

namespace vestrel::testing {

class ProgramRunner {
public:
    // `env` entries of the form NAME=value are added to a minimal environment (one of the same
    // name replaces it).
    ProgramRunner(std::string program, std::filesystem::path workDir,
                  std::vector<std::string> env = {});
    ~ProgramRunner();  // kills the program if it still runs

    // Before Start: the program runs without the capabilities that override file permissions
    // (CAP_DAC_OVERRIDE and its kin), so that a root test run sees a read-only file refused as
    // a user's program would. It keeps the right to bind port 514.
    void ObeyFilePermissions() { obeyFilePermissions_ = true; }
    // Before Start: the program and its threads run only on these processors (as taskset -c).
    void PinTo(std::vector<int> cpus) { cpus_ = std::move(cpus); }
    // Before Start: command-line arguments after the program's name.
    void SetArguments(std::vector<std::string> arguments) { arguments_ = std::move(arguments); }
    // Before Start: the program starts with `signal` ignored, as under nohup.
    void IgnoreSignal(int signal) { ignoredSignals_.push_back(signal); }
    // Before Start: the program may write no file beyond `bytes` (ulimit -f).
    void LimitFileSize(std::uint64_t bytes) { fileSizeLimit_ = bytes; }

    // Before Start: standard output goes where standard error goes (StandardError), as for a
    // daemon run in the foreground.
    void KeepStandardOutput() { keepStandardOutput_ = true; }
    // Before Start: the child is killed when the test's process ends, as for a daemon that must
    // not outlive a test that failed on its way.
    void DieWithTest() { dieWithTest_ = true; }
    // Before Start: standard error is `fd` (a pipe or terminal of the test's, which keeps it open)
    // instead of the file StandardError reads; -1 starts the program with it closed.
    void SetStandardError(int fd) { standardError_ = fd; }
    // Before Start: the program starts with standard input and output closed too.
    void CloseStandardInputAndOutput() { closeInputAndOutput_ = true; }

    void Start();
    pid_t Pid() const { return pid_; }
    // True once some socket is bound to UDP port `port` in this namespace.
    bool WaitUntilListening(int port = 514,
                            std::chrono::milliseconds timeout = std::chrono::seconds(20)) const;
    // Signals the program; nothing once its end has been collected, when its process id may
    // already be another process's (ids come round again within a minute on a busy machine).
    void Signal(int signal) const;
    // The exit code, or nullopt when the program has not ended within the time-out. A program
    // killed by a signal gives 128 + the signal's number.
    std::optional<int> WaitForExit(std::chrono::milliseconds timeout = std::chrono::seconds(20));
    bool Running();

    std::filesystem::path EventFile() const { return workDir_ / "Mikrotik.txt"; }
    std::string EventFileBytes() const;
    // Waits until the event file holds at least `lines` CR LF line ends.
    bool WaitForLines(std::size_t lines,
                      std::chrono::milliseconds timeout = std::chrono::seconds(20)) const;
    std::string StandardError() const;

private:
    std::string program_;
    std::filesystem::path workDir_;
    std::vector<std::string> env_;
    bool obeyFilePermissions_ = false;
    bool keepStandardOutput_ = false;
    bool dieWithTest_ = false;
    std::optional<int> standardError_;
    bool closeInputAndOutput_ = false;
    std::vector<int> cpus_;
    std::vector<std::string> arguments_;
    std::vector<int> ignoredSignals_;
    std::optional<std::uint64_t> fileSizeLimit_;
    pid_t pid_ = -1;
    std::optional<int> exitCode_;
};

// Sends one datagram from a fresh socket to 127.0.0.1:`port`.
void SendDatagram(std::string_view bytes, int port = 514);

// Splits a file's bytes at CR LF; fails the calling test on a line end of another kind.
std::vector<std::string> SplitCrLfLines(const std::string& bytes);

}  // namespace vestrel::testing
