// Lines that "Mikrotik.txt" still refuses when the program ends: they go whole to a new file
// beside it, or where that directory refuses too, to the user's state directory, and one line on
// standard error says how many went where. Only when every place refuses are they lost, and that
// line says so. Against the real program, with the refusals a user meets at shutdown.
#include <errno.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/reliability/reliability.h"
#include "tests/support/case_name.h"
#include "tests/support/read_file.h"
#include "tests/support/traffic.h"

namespace vestrel::testing {
namespace {

namespace fs = std::filesystem;

using ::vestrel::testing::ReadFile;

std::vector<Datagram> Events(std::uint32_t first, std::size_t count) {
    std::vector<Datagram> events;
    for (std::uint32_t i = first; i < first + count; ++i) {
        events.push_back(i % 3 == 2 ? Disconnect("AP-Yard", ClientMac(i), int(i % kReasonCount))
                                    : Connect("AP-Hall", ClientMac(i)));
    }
    return events;
}

// The files named "Mikrotik.unsaved-<date>-<time>.txt" in `dir`.
std::vector<fs::path> Leftovers(const fs::path& dir) {
    std::vector<fs::path> found;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(dir, ignored)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("Mikrotik.unsaved-", 0) == 0 && name.size() > 4 &&
            name.compare(name.size() - 4, 4, ".txt") == 0) {
            found.push_back(entry.path());
        }
    }
    return found;
}

enum class Place { Beside, StateDirectory, Lost };

struct Scene {
    fs::path dir;    // where the program runs
    fs::path state;  // XDG_STATE_HOME
    int lockFd = -1;
};

void Check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(what);
}

void ReadOnly(const fs::path& path) {
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_exec);
}

struct Refusal {
    const char* name;
    std::function<void(Scene&)> make;  // while the program runs, before the last events
    Place place;
    std::string reason;  // the file's refusal, as the notice gives it
};

const std::vector<Refusal>& Refusals() {
    static const std::vector<Refusal> refusals = {
        {"ReadOnlyFile",
         [](Scene& s) { fs::permissions(s.dir / "Mikrotik.txt", fs::perms::owner_read); },
         Place::Beside, "File access denied"},
        {"LockedByAnotherProgram",
         [](Scene& s) {
             s.lockFd = open((s.dir / "Mikrotik.txt").c_str(), O_RDONLY | O_CLOEXEC);
             Check(s.lockFd >= 0 && flock(s.lockFd, LOCK_EX | LOCK_NB) == 0, "flock");
         },
         Place::Beside, "I/O error " + std::to_string(EWOULDBLOCK)},
        {"FifoWithoutReader",
         [](Scene& s) {
             fs::rename(s.dir / "Mikrotik.txt", s.dir / "Mikrotik.kept");
             Check(mkfifo((s.dir / "Mikrotik.txt").c_str(), 0644) == 0, "mkfifo");
         },
         Place::Beside, "I/O error " + std::to_string(ENXIO)},
        {"ReadOnlyFileInReadOnlyDirectory",
         [](Scene& s) {
             fs::permissions(s.dir / "Mikrotik.txt", fs::perms::owner_read);
             ReadOnly(s.dir);
         },
         Place::StateDirectory, "File access denied"},
        {"EveryPlaceRefuses",
         [](Scene& s) {
             fs::permissions(s.dir / "Mikrotik.txt", fs::perms::owner_read);
             ReadOnly(s.dir);
             ReadOnly(s.state);
         },
         Place::Lost, "File access denied"},
    };
    return refusals;
}

void PrintTo(const Refusal* refusal, std::ostream* out) { *out << refusal->name; }

class Leftover : public ProgramCheck, public ::testing::WithParamInterface<const Refusal*> {
protected:
    void TearDown() override {
        std::error_code ignored;
        fs::permissions(dir_.Path(), fs::perms::owner_all, ignored);
        fs::permissions(state_.Path(), fs::perms::owner_all, ignored);
        if (scene_.lockFd >= 0) close(scene_.lockFd);
    }

    bool SendAll(PacedSender& sender, const std::vector<Datagram>& events) {
        for (const Datagram& d : events) {
            if (!sender.Send(d.bytes)) return false;
        }
        return Fence(sender);
    }

    TempDir state_;
    Scene scene_;
};

TEST_P(Leftover, LinesTheFileRefusesAtTheEndGoElsewhereAndAreCounted) {
    const Refusal& refusal = *GetParam();
    scene_ = {dir_.Path(), state_.Path(), -1};
    ProgramRunner program = MakeProgram({"XDG_STATE_HOME=" + state_.Path().string()});
    program.Start();
    ASSERT_TRUE(program.WaitUntilListening()) << program.StandardError();
    PacedSender sender;

    const std::vector<Datagram> before = Events(100, 4);
    ASSERT_TRUE(SendAll(sender, before));
    const std::string written = program.EventFileBytes();
    ASSERT_EQ(LinesWithoutStamps(written), ExpectedLines(before));

    ASSERT_NO_THROW(refusal.make(scene_));
    const std::vector<Datagram> during = Events(200, 7);
    ASSERT_TRUE(SendAll(sender, during)) << "the program stopped taking datagrams";
    program.Signal(SIGTERM);
    EXPECT_EQ(program.WaitForExit(), 0) << program.StandardError();

    const fs::path held = fs::is_fifo(scene_.dir / "Mikrotik.txt") ? scene_.dir / "Mikrotik.kept"
                                                                   : scene_.dir / "Mikrotik.txt";
    EXPECT_EQ(ReadFile(held), written) << "the refusing file changed";

    const std::vector<fs::path> beside = Leftovers(scene_.dir);
    const std::vector<fs::path> kept = Leftovers(scene_.state / "vestrel");
    const std::string notice = program.StandardError();
    const std::string refused =
        "Vestrel: Mikrotik.txt refused 7 lines to the end (" + refusal.reason + ")";
    switch (refusal.place) {
        case Place::Beside:
        case Place::StateDirectory: {
            const auto& files = refusal.place == Place::Beside ? beside : kept;
            EXPECT_TRUE((refusal.place == Place::Beside ? kept : beside).empty());
            ASSERT_EQ(files.size(), 1u) << notice;
            // Whole lines, each with its stamp, as the event log file would hold them.
            EXPECT_EQ(LinesWithoutStamps(ReadFile(files[0])), ExpectedLines(during));
            const std::string where = refusal.place == Place::Beside
                                          ? "; they are in "
                                          : ", and so did its directory; they are in ";
            EXPECT_NE(notice.find(refused + where + files[0].string() + ".\n"), std::string::npos)
                << notice;
            break;
        }
        case Place::Lost:
            EXPECT_TRUE(beside.empty());
            EXPECT_TRUE(kept.empty());
            // The state directory could not be made in the read-only XDG_STATE_HOME.
            EXPECT_NE(notice.find(refused +
                                  ", and so did its directory and the state directory (beside it: "
                                  "File access denied; state directory: none could be made); they "
                                  "are lost.\n"),
                      std::string::npos)
                << notice;
            break;
    }
}

INSTANTIATE_TEST_SUITE_P(Refusals, Leftover, ::testing::ValuesIn([] {
                             std::vector<const Refusal*> all;
                             for (const Refusal& r : Refusals()) all.push_back(&r);
                             return all;
                         }()),
                         ::vestrel::testing::CaseName());

// The file-size limit reached within a line and still in force at the end: the cut line's
// beginning stays in the file, and the file beside holds it whole, from its stamp. The limit
// binds that file too, so it is left room for the two lines it takes.
using LeftoverCutLine = ProgramCheck;

TEST_F(LeftoverCutLine, IsSavedWholeFromItsStamp) {
    std::vector<Datagram> events;
    for (std::uint32_t i = 300; i < 306; ++i) events.push_back(Connect("AP-Hall", ClientMac(i)));
    // Connect lines of one point are all as long: "12/26/26 01:23:45 ID <mac> ... AP-Hall".
    const std::size_t lineSize = 17 + ExpectedLines({events[0]})[0].size() + 2;
    const std::size_t kLimit = 4 * lineSize + 20;  // within the fifth line
    ProgramRunner program = MakeProgram();
    program.LimitFileSize(kLimit);
    program.Start();
    ASSERT_TRUE(program.WaitUntilListening()) << program.StandardError();
    PacedSender sender;
    for (const Datagram& d : events) ASSERT_TRUE(sender.Send(d.bytes));
    ASSERT_TRUE(Fence(sender));
    program.Signal(SIGTERM);
    EXPECT_EQ(program.WaitForExit(), 0) << program.StandardError();

    const std::string file = program.EventFileBytes();
    ASSERT_EQ(file.size(), kLimit);
    const std::size_t wholeEnd = file.rfind("\r\n") + 2;
    const std::vector<std::string> expected = ExpectedLines(events);
    const std::vector<std::string> inFile = LinesWithoutStamps(file.substr(0, wholeEnd));
    ASSERT_EQ(inFile.size(), 4u);

    const std::vector<fs::path> beside = Leftovers(dir_.Path());
    ASSERT_EQ(beside.size(), 1u) << program.StandardError();
    const std::string saved = ReadFile(beside[0]);
    EXPECT_EQ(LinesWithoutStamps(saved),
              std::vector<std::string>(expected.begin() + 4, expected.end()));
    EXPECT_EQ(saved.substr(0, kLimit - wholeEnd), file.substr(wholeEnd));
    EXPECT_NE(program.StandardError().find("refused 2 lines to the end (Disk full); they are in " +
                                           beside[0].string()),
              std::string::npos)
        << program.StandardError();
}

// A real full disk at the end: the program runs in a tmpfs of 64 KiB, mounted in a mount
// namespace of this test's own, and the disk is filled while it runs. Neither the file nor its
// directory can take the lines, so they go to the state directory on another disk, whole, the
// line the full disk cut among them.
class LeftoverFullDisk : public ProgramCheck {
protected:
    void TearDown() override {
        if (mounted_) ::umount2(disk_.c_str(), MNT_DETACH);
    }

    TempDir state_;
    fs::path disk_;
    bool mounted_ = false;
};

TEST_F(LeftoverFullDisk, LinesGoToTheStateDirectory) {
    if (::unshare(CLONE_NEWNS) != 0) VESTREL_UNAVAILABLE("no mount namespace of our own here");
    // The tmpfs must not show outside this namespace: the mount that holds the test's directory
    // stops passing mounts on. In a chroot "/" need not be a mount point, so the nearest one
    // above the directory is the one to change.
    bool isolated = false;
    for (fs::path at = dir_.Path(); !isolated; at = at.parent_path()) {
        isolated = ::mount("none", at.c_str(), nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
        if (at == at.root_path()) break;
    }
    if (!isolated) VESTREL_UNAVAILABLE("cannot keep a mount to this test's own namespace");
    disk_ = dir_.Path() / "disk";
    fs::create_directory(disk_);
    if (::mount("tmpfs", disk_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k,mode=0700") != 0) {
        VESTREL_UNAVAILABLE("cannot mount a tmpfs here");
    }
    mounted_ = true;

    ProgramRunner program = MakeProgram({"XDG_STATE_HOME=" + state_.Path().string()}, disk_);
    program.Start();
    ASSERT_TRUE(program.WaitUntilListening()) << program.StandardError();
    PacedSender sender;
    const std::vector<Datagram> before = Events(100, 4);
    for (const Datagram& d : before) ASSERT_TRUE(sender.Send(d.bytes));
    ASSERT_TRUE(Fence(sender));

    {  // fill the disk to its last byte
        std::ofstream filler(disk_ / "filler", std::ios::binary);
        const std::string block(4096, 'x');
        while (filler.write(block.data(), static_cast<std::streamsize>(block.size()))) {
        }
        filler.clear();
        while (filler.put('x') && filler.flush()) {
        }
    }
    const std::vector<Datagram> during = Events(200, 90);  // more than a page of lines
    for (const Datagram& d : during) ASSERT_TRUE(sender.Send(d.bytes));
    ASSERT_TRUE(Fence(sender));
    program.Signal(SIGTERM);
    EXPECT_EQ(program.WaitForExit(), 0);

    std::vector<Datagram> all = before;
    all.insert(all.end(), during.begin(), during.end());
    const std::vector<std::string> expected = ExpectedLines(all);
    const std::string file = ReadFile(disk_ / "Mikrotik.txt");
    const std::size_t wholeEnd = file.rfind("\r\n") + 2;
    const std::vector<std::string> inFile = LinesWithoutStamps(file.substr(0, wholeEnd));
    ASSERT_GE(inFile.size(), before.size());
    ASSERT_LT(inFile.size(), expected.size()) << "the disk took every line";

    EXPECT_TRUE(Leftovers(disk_).empty());
    const std::vector<fs::path> kept = Leftovers(state_.Path() / "vestrel");
    ASSERT_EQ(kept.size(), 1u);
    const std::string saved = ReadFile(kept[0]);
    EXPECT_EQ(LinesWithoutStamps(saved),
              std::vector<std::string>(expected.begin() + inFile.size(), expected.end()));
    // A line the full disk cut is in the saved file whole, from the same stamp.
    EXPECT_EQ(saved.substr(0, file.size() - wholeEnd), file.substr(wholeEnd));
}

}  // namespace
}  // namespace vestrel::testing
