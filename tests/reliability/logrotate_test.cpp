// contrib/logrotate/vestrel with the real logrotate, forced to rotate six times while the
// program writes 200 events a second: the rotated files, the compressed ones among them, and the
// current file hold every event once, in order, and each of them only whole lines.
#include <signal.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/reliability/reliability.h"
#include "tests/support/read_file.h"
#include "tests/support/traffic.h"

namespace vestrel::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kLogrotate = "/usr/sbin/logrotate";

using ::vestrel::testing::ReadFile;

// The output of a command run by the shell.
std::string Output(const std::string& command) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    char buffer[65536];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        out.append(buffer, n);
    ::pclose(pipe);
    return out;
}

// The snippet as shipped, pointed at `file`.
std::string Snippet(const fs::path& file) {
    std::string text = ReadFile(fs::path(VESTREL_SOURCE_DIR) / "contrib/logrotate/vestrel");
    const std::string placeholder = "/home/admin/vestrel/Mikrotik.txt";
    const std::size_t at = text.find(placeholder);
    if (at == std::string::npos) return {};
    return text.replace(at, placeholder.size(), file.string());
}

using Logrotate = ProgramCheck;

TEST_F(Logrotate, ShippedSnippetLosesNoLineWhileTheProgramWrites) {
    if (!fs::exists(kLogrotate)) VESTREL_UNAVAILABLE("no " << kLogrotate << " (scripts/setup.sh)");
    const fs::path config = dir_.Path() / "vestrel.logrotate";
    const std::string snippet = Snippet(dir_.Path() / "Mikrotik.txt");
    ASSERT_FALSE(snippet.empty()) << "the snippet names no file to rotate";
    std::ofstream(config, std::ios::binary) << snippet;
    // logrotate ignores a configuration that others may write.
    fs::permissions(config, fs::perms::owner_read | fs::perms::owner_write);

    ProgramRunner program = MakeProgram();
    program.Start();
    ASSERT_TRUE(program.WaitUntilListening()) << program.StandardError();

    constexpr std::uint32_t kEvents = 1200;  // six seconds at 200 a second
    std::vector<Datagram> events;
    for (std::uint32_t i = 0; i < kEvents; ++i) {
        events.push_back(i % 2 ? Disconnect("AP-Yard", ClientMac(i), int(i % kReasonCount))
                               : Connect("AP-Hall", ClientMac(i)));
    }
    std::atomic<std::uint32_t> sent{0};
    std::atomic<bool> taken{true};
    std::thread sender([&] {
        PacedSender paced;
        const auto start = std::chrono::steady_clock::now();
        for (std::uint32_t i = 0; i < kEvents; ++i) {
            std::this_thread::sleep_until(start + i * 5ms);
            if (!paced.Send(events[i].bytes)) taken = false;
            ++sent;
        }
        if (!Fence(paced)) taken = false;
    });

    const std::string rotate = std::string(kLogrotate) + " -f -s '" +
                               (dir_.Path() / "logrotate.state").string() + "' '" +
                               config.string() + "' 2>&1";
    // Six rotations, each after another seventh of the stream has been sent: counted by the
    // stream, not the clock, so that a busy machine rotates as often.
    constexpr std::uint32_t kRotations = 6;
    std::string rotateOutput;
    for (std::uint32_t r = 1; r <= kRotations; ++r) {
        while (sent < r * kEvents / (kRotations + 1) && taken) std::this_thread::sleep_for(10ms);
        rotateOutput += Output(rotate);
    }
    sender.join();
    ASSERT_TRUE(taken) << "the program stopped taking datagrams";
    program.Signal(SIGTERM);
    EXPECT_EQ(program.WaitForExit(), 0) << program.StandardError();
    EXPECT_EQ(rotateOutput, "");

    // Oldest first: Mikrotik.txt.N.gz ... Mikrotik.txt.2.gz, Mikrotik.txt.1, Mikrotik.txt.
    std::vector<std::string> lines;
    int compressed = 0;
    for (int n = 52; n >= 1; --n) {
        const fs::path plain = dir_.Path() / ("Mikrotik.txt." + std::to_string(n));
        const fs::path gz = dir_.Path() / ("Mikrotik.txt." + std::to_string(n) + ".gz");
        std::string bytes;
        if (fs::exists(gz)) {
            bytes = Output("gzip -dc '" + gz.string() + "'");
            ++compressed;
        } else if (fs::exists(plain)) {
            bytes = ReadFile(plain);
        } else {
            continue;
        }
        SCOPED_TRACE("rotated file " + std::to_string(n));
        ASSERT_FALSE(bytes.empty());
        ASSERT_EQ(bytes.substr(bytes.size() - 2), "\r\n") << "a file ends with a cut line";
        for (std::string& l : LinesWithoutStamps(bytes)) lines.push_back(std::move(l));
    }
    for (std::string& l : LinesWithoutStamps(program.EventFileBytes()))
        lines.push_back(std::move(l));
    // Every rotation but the last has been compressed by the next (delaycompress).
    EXPECT_EQ(compressed, int(kRotations) - 1);
    EXPECT_EQ(lines, ExpectedLines(events));

    // The roam report reads them all as one history, the compressed files too, named as the
    // shell names them (newest first).
    const std::string json =
        Output("cd '" + dir_.Path().string() + "' && " + VESTREL_REPORT + " --json Mikrotik.txt*");
    EXPECT_NE(json.find("\"skipped\": 0,\n"), std::string::npos) << json.substr(0, 400);
    EXPECT_NE(json.find("\"events\": " + std::to_string(kEvents) + ",\n"), std::string::npos)
        << json.substr(0, 400);
}

}  // namespace
}  // namespace vestrel::testing
