// "Mikrotik.txt" as the operator's world leaves it: a FIFO whose reader comes and goes, the
// file-size limit, a line an earlier run left cut short, a symbolic link planted in a directory
// that others may write. The program keeps running and no event is lost or doubled.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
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

using ::vestrel::testing::ReadFile;

// `count` events, each with a client of its own so that every line is unique.
std::vector<Datagram> Events(std::uint32_t first, std::size_t count) {
    std::vector<Datagram> events;
    for (std::uint32_t i = first; i < first + count; ++i) {
        events.push_back(i % 4 == 3 ? Disconnect("AP-Yard", ClientMac(i - 1), int(i % kReasonCount))
                                    : Connect("AP-Hall", ClientMac(i)));
    }
    return events;
}

std::vector<std::string> Concat(std::initializer_list<std::vector<Datagram>> phases) {
    std::vector<std::string> lines;
    for (const auto& phase : phases) {
        for (const std::string& l : ExpectedLines(phase)) lines.push_back(l);
    }
    return lines;
}

class OddFile : public ProgramCheck {
protected:
    bool SendAll(PacedSender& sender, const std::vector<Datagram>& events) {
        for (const Datagram& d : events) {
            if (!sender.Send(d.bytes)) return false;
        }
        return Fence(sender);
    }
};

// A log shipper reads the FIFO in the file's place, letting go of it and opening it again all
// the time. A write that its leaving cuts short fails with EPIPE (and SIGPIPE, which would end
// the program); the line waits for the next open. The test keeps a writer of its own on the FIFO,
// so that nothing the program wrote is lost while no reader holds it.
TEST_F(OddFile, FifoWhoseReaderComesAndGoes) {
    const fs::path fifo = dir_.Path() / "Mikrotik.txt";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    const int keeper = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(keeper, 0);
    close(reader);

    std::string received;
    const auto drain = [&](int fd) {
        char buffer[65536];
        for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) received.append(buffer, n);
    };
    std::atomic<bool> stop{false};
    std::thread shipper([&] {
        while (!stop.load()) {
            const int fd = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0) continue;
            drain(fd);
            close(fd);
        }
    });

    ProgramRunner program = MakeProgram();
    program.Start();
    ASSERT_TRUE(program.WaitUntilListening()) << program.StandardError();
    PacedSender sender;
    const std::vector<Datagram> during = Events(100, 3000);
    const bool taken = SendAll(sender, during);
    stop.store(true);
    shipper.join();
    ASSERT_TRUE(taken) << "the program stopped taking datagrams";
    ASSERT_TRUE(program.Running()) << "ended with " << program.WaitForExit().value_or(-1);

    // The shipper stays: the next event writes everything still waiting, then its own line.
    reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    const std::vector<Datagram> after = Events(9000, 3);
    ASSERT_TRUE(SendAll(sender, after));
    program.Signal(SIGTERM);
    EXPECT_EQ(program.WaitForExit(), 0) << program.StandardError();
    drain(reader);
    close(reader);
    close(keeper);
    EXPECT_EQ(LinesWithoutStamps(received), Concat({during, after}));
}

// The file-size limit (ulimit -f, systemd's LimitFSIZE) reached: the write that crosses it is cut
// short and the next ones fail with EFBIG ("Disk full", and SIGXFSZ, which would end the
// program). Once the full file is moved away, the lines that waited start the new one, the cut
// line among them whole, from its stamp: the moved file keeps its cut line and nothing more, and
// each file on its own holds only whole lines apart from that one cut end.
TEST_F(OddFile, FileSizeLimitReachedThenTheFullFileMovedAway) {
    constexpr std::size_t kLimit = 4096;
    ProgramRunner program = MakeProgram();
    program.LimitFileSize(kLimit);
    program.Start();
    ASSERT_TRUE(program.WaitUntilListening()) << program.StandardError();
    PacedSender sender;

    const std::vector<Datagram> before = Events(100, 100);  // about 6 KiB of lines
    ASSERT_TRUE(SendAll(sender, before)) << "the program stopped taking datagrams";
    ASSERT_TRUE(program.Running()) << "ended with " << program.WaitForExit().value_or(-1);
    ASSERT_EQ(fs::file_size(program.EventFile()), kLimit);

    fs::rename(program.EventFile(), dir_.Path() / "Mikrotik.full");
    const std::vector<Datagram> after = Events(500, 5);
    ASSERT_TRUE(SendAll(sender, after));
    program.Signal(SIGTERM);
    EXPECT_EQ(program.WaitForExit(), 0) << program.StandardError();

    const std::string full = ReadFile(dir_.Path() / "Mikrotik.full");
    ASSERT_EQ(full.size(), kLimit) << "the moved file was written again";
    const std::size_t wholeEnd = full.rfind("\r\n") + 2;
    const std::string cut = full.substr(wholeEnd);
    ASSERT_FALSE(cut.empty()) << "the limit fell between two lines; the case shows nothing";
    const std::vector<std::string> expected = Concat({before, after});
    const std::vector<std::string> kept = LinesWithoutStamps(full.substr(0, wholeEnd));
    ASSERT_LT(kept.size(), expected.size());
    EXPECT_EQ(kept, std::vector<std::string>(expected.begin(), expected.begin() + kept.size()));

    const std::string fresh = program.EventFileBytes();
    EXPECT_EQ(LinesWithoutStamps(fresh),
              std::vector<std::string>(expected.begin() + kept.size(), expected.end()));
    // The new file begins with the cut line whole: the same stamp and the same first bytes.
    EXPECT_EQ(fresh.substr(0, cut.size()), cut);
}

// A run that ends with its last line cut short (the limit still reached at shutdown) leaves the
// file without a final line end; the next run's first line stands on a line of its own, and the
// earlier bytes stay as they were.
TEST_F(OddFile, LineCutShortByAnEarlierRunIsEndedFirst) {
    constexpr std::size_t kLimit = 100;  // within the second line
    const std::vector<Datagram> first = Events(10, 3);
    {
        ProgramRunner program = MakeProgram();
        program.LimitFileSize(kLimit);
        program.Start();
        ASSERT_TRUE(program.WaitUntilListening()) << program.StandardError();
        PacedSender sender;
        ASSERT_TRUE(SendAll(sender, first));
        program.Signal(SIGTERM);
        ASSERT_EQ(program.WaitForExit(), 0) << program.StandardError();
    }
    const std::string earlier = ReadFile(dir_.Path() / "Mikrotik.txt");
    ASSERT_EQ(earlier.size(), kLimit);
    ASSERT_NE(earlier.back(), '\n');

    const std::vector<Datagram> second = Events(20, 2);
    ProgramRunner program = MakeProgram();
    program.Start();
    ASSERT_TRUE(program.WaitUntilListening()) << program.StandardError();
    PacedSender sender;
    ASSERT_TRUE(SendAll(sender, second));
    program.Signal(SIGTERM);
    EXPECT_EQ(program.WaitForExit(), 0) << program.StandardError();

    const std::string bytes = program.EventFileBytes();
    ASSERT_GT(bytes.size(), kLimit + 2);
    EXPECT_EQ(bytes.substr(0, kLimit), earlier);
    EXPECT_EQ(bytes.substr(kLimit, 2), "\r\n");
    EXPECT_EQ(LinesWithoutStamps(bytes.substr(kLimit + 2)), ExpectedLines(second));
}

// Root started in a directory that others may write, where another user planted "Mikrotik.txt"
// as a link to a file of root's: the link is not followed (the events wait, and the target stays
// as it was, or is not created), until the link is gone and the next event makes the real file.
TEST_F(OddFile, AnotherUsersLinkIsNotFollowed) {
    // Giving a link to another user takes root, and one with that user among its ids (a test run
    // as a user has root in a user namespace of its own, where only its own id is mapped).
    const fs::path probe = dir_.Path() / "probe";
    fs::create_symlink("nowhere", probe);
    const bool canPlant = lchown(probe.c_str(), 65534, 65534) == 0;
    fs::remove(probe);
    if (!canPlant) GTEST_SKIP() << "cannot give a link to another user here";
    const fs::path home = dir_.Path() / "home";
    fs::create_directory(home);
    const fs::path profile = home / ".profile";
    {
        std::ofstream out(profile);
        out << "kept\n";
    }
    const fs::path file = dir_.Path() / "Mikrotik.txt";
    // Without and with the sticky bit (a shared /tmp): the kernel's own rule for links
    // (fs.protected_symlinks) covers only the sticky one, and only where it is switched on.
    const mode_t modes[] = {0777, 01777};
    std::uint32_t next = 100;
    for (const mode_t mode : modes) {
        for (const fs::path& target : {profile, home / "created"}) {
            SCOPED_TRACE(std::to_string(mode) + " " + target.string());
            fs::remove(file);
            chmod(dir_.Path().c_str(), mode);
            fs::create_symlink(target, file);
            ASSERT_EQ(lchown(file.c_str(), 65534, 65534), 0);

            ProgramRunner program = MakeProgram();
            program.Start();
            ASSERT_TRUE(program.WaitUntilListening()) << program.StandardError();
            PacedSender sender;
            const std::vector<Datagram> held = Events(next, 4);
            const std::vector<Datagram> later = Events(next + 10, 2);
            next += 100;
            ASSERT_TRUE(SendAll(sender, held));
            EXPECT_EQ(ReadFile(profile), "kept\n");
            EXPECT_FALSE(fs::exists(home / "created"));
            ASSERT_TRUE(fs::is_symlink(file));

            fs::remove(file);
            ASSERT_TRUE(SendAll(sender, later));
            program.Signal(SIGTERM);
            EXPECT_EQ(program.WaitForExit(), 0) << program.StandardError();
            EXPECT_FALSE(fs::is_symlink(file));
            EXPECT_EQ(LinesWithoutStamps(program.EventFileBytes()), Concat({held, later}));
            EXPECT_EQ(ReadFile(profile), "kept\n");
        }
    }
}

// The user's own link, for example to a file on another disk, keeps working.
TEST_F(OddFile, OwnLinkIsFollowed) {
    const fs::path elsewhere = dir_.Path() / "other disk";
    fs::create_directory(elsewhere);
    fs::create_symlink(elsewhere / "events.txt", dir_.Path() / "Mikrotik.txt");

    ProgramRunner program = MakeProgram();
    program.Start();
    ASSERT_TRUE(program.WaitUntilListening()) << program.StandardError();
    PacedSender sender;
    const std::vector<Datagram> events = Events(700, 5);
    ASSERT_TRUE(SendAll(sender, events));
    program.Signal(SIGTERM);
    EXPECT_EQ(program.WaitForExit(), 0) << program.StandardError();
    EXPECT_EQ(LinesWithoutStamps(ReadFile(elsewhere / "events.txt")), ExpectedLines(events));
}

}  // namespace
}  // namespace vestrel::testing
