// The event log file made unwritable in each way a desktop sees while the program runs: the
// events that arrive meanwhile must all reach the file once it can be written again, at the
// next event or at shutdown, in order, with nothing lost or doubled.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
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
#include "tests/support/read_file.h"
#include "tests/support/traffic.h"

namespace vestrel::testing {
namespace {

namespace fs = std::filesystem;

using ::vestrel::testing::ReadFile;

// Where a fault leaves things: the event file's place, a copy kept aside, a lock held.
struct Scene {
    fs::path dir;
    fs::path file;   // "Mikrotik.txt" in the program's directory
    fs::path aside;  // the real file while something else stands in its place
    int lockFd = -1;
};

struct Fault {
    const char* name;
    std::function<void(Scene&)> make;
    std::function<void(Scene&)> mend;
    // The file as the fault left it: it must hold the lines from before the fault and no more.
    std::function<fs::path(const Scene&)> heldFile;
};

void Check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(what);
}

void MoveAside(Scene& s) { fs::rename(s.file, s.aside); }
void MoveBack(Scene& s) { fs::rename(s.aside, s.file); }

const std::vector<Fault>& Faults() {
    static const std::vector<Fault> faults = {
        {"ReadOnly",  // made unwritable, then writable again
         [](Scene& s) {
             fs::permissions(
                 s.file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
         },
         [](Scene& s) { fs::permissions(s.file, fs::perms::owner_write, fs::perm_options::add); },
         [](const Scene& s) { return s.file; }},
        {"DirectoryInItsPlace",
         [](Scene& s) {
             MoveAside(s);
             fs::create_directory(s.file);
         },
         [](Scene& s) {
             fs::remove(s.file);
             MoveBack(s);
         },
         [](const Scene& s) { return s.aside; }},
        {"LinkToFullDevice",
         [](Scene& s) {
             MoveAside(s);
             fs::create_symlink("/dev/full", s.file);
         },
         [](Scene& s) {
             fs::remove(s.file);
             MoveBack(s);
         },
         [](const Scene& s) { return s.aside; }},
        {"FifoWithoutReader",  // must not hang the program either
         [](Scene& s) {
             MoveAside(s);
             Check(mkfifo(s.file.c_str(), 0644) == 0, "mkfifo");
         },
         [](Scene& s) {
             fs::remove(s.file);
             MoveBack(s);
         },
         [](const Scene& s) { return s.aside; }},
        {"GoneFromUnwritableDirectory",
         [](Scene& s) {
             MoveAside(s);
             fs::permissions(s.dir, fs::perms::owner_read | fs::perms::owner_exec);
         },
         [](Scene& s) {
             fs::permissions(s.dir, fs::perms::owner_all);
             MoveBack(s);
         },
         [](const Scene& s) { return s.aside; }},
        {"LockedByAnotherProgram",
         [](Scene& s) {
             s.lockFd = open(s.file.c_str(), O_RDONLY | O_CLOEXEC);
             Check(s.lockFd >= 0 && flock(s.lockFd, LOCK_EX | LOCK_NB) == 0, "flock");
         },
         [](Scene& s) {
             close(s.lockFd);
             s.lockFd = -1;
         },
         [](const Scene& s) { return s.file; }},
    };
    return faults;
}

enum class Recovery { NextEvent, Shutdown };

struct FaultCase {
    const Fault* fault;
    Recovery recovery;
};

void PrintTo(const FaultCase& c, std::ostream* out) {
    *out << c.fault->name
         << (c.recovery == Recovery::NextEvent ? ", written at the next event"
                                               : ", written at shutdown");
}

std::string CaseName(const ::testing::TestParamInfo<FaultCase>& info) {
    return std::string(info.param.fault->name) + (info.param.recovery == Recovery::NextEvent
                                                      ? "_WrittenAtNextEvent"
                                                      : "_WrittenAtShutdown");
}

std::vector<FaultCase> AllCases() {
    std::vector<FaultCase> cases;
    for (const Fault& f : Faults()) {
        cases.push_back({&f, Recovery::NextEvent});
        cases.push_back({&f, Recovery::Shutdown});
    }
    return cases;
}

// A few events of every kind, each with a client of its own so that every line is unique.
std::vector<Datagram> Events(std::uint32_t first, const char* point) {
    return {Connect(point, ClientMac(first)),
            Disconnect(point, ClientMac(first), static_cast<int>(first % kReasonCount)),
            Connect(point, ClientMac(first + 1)), Disconnect("AP-Other", ClientMac(first + 1)),
            Disconnect(point, ClientMac(first + 2), 7)};
}

std::vector<std::string> Concat(std::initializer_list<std::vector<Datagram>> phases) {
    std::vector<std::string> lines;
    for (const auto& phase : phases) {
        for (const std::string& l : ExpectedLines(phase)) lines.push_back(l);
    }
    return lines;
}

class FileFault : public ProgramCheck, public ::testing::WithParamInterface<FaultCase> {
protected:
    void TearDown() override {
        // Leave the directory removable whatever happened.
        std::error_code ignored;
        fs::permissions(dir_.Path(), fs::perms::owner_all, ignored);
        if (scene_.lockFd >= 0) close(scene_.lockFd);
    }

    bool SendAll(PacedSender& sender, const std::vector<Datagram>& events) {
        for (const Datagram& d : events) {
            if (!sender.Send(d.bytes)) return false;
        }
        return Fence(sender);
    }

    Scene scene_;
};

TEST_P(FileFault, EveryEventReachesTheFileOnceItCanBeWritten) {
    const Fault& fault = *GetParam().fault;
    scene_ = {dir_.Path(), dir_.Path() / "Mikrotik.txt", dir_.Path() / "Mikrotik.kept", -1};

    ProgramRunner program = MakeProgram();
    program.Start();
    ASSERT_TRUE(program.WaitUntilListening()) << program.StandardError();
    PacedSender sender;

    const std::vector<Datagram> before = Events(100, "AP-Hall");
    ASSERT_TRUE(SendAll(sender, before));
    ASSERT_EQ(LinesWithoutStamps(program.EventFileBytes()), Concat({before}));

    ASSERT_NO_THROW(fault.make(scene_));
    const std::vector<Datagram> during = Events(200, "AP-Yard");
    ASSERT_TRUE(SendAll(sender, during)) << "the program stopped taking datagrams";
    // The fault held: the events meanwhile were handled, and none of them reached a file.
    EXPECT_EQ(LinesWithoutStamps(ReadFile(fault.heldFile(scene_))), Concat({before}));
    EXPECT_TRUE(program.Running());
    ASSERT_NO_THROW(fault.mend(scene_));

    std::vector<std::string> expected;
    if (GetParam().recovery == Recovery::NextEvent) {
        const std::vector<Datagram> after = Events(300, "AP-Gate");
        ASSERT_TRUE(SendAll(sender, after));
        expected = Concat({before, during, after});
        // Written at the first good open, ahead of the new event's line.
        EXPECT_EQ(LinesWithoutStamps(program.EventFileBytes()), expected);
    } else {
        expected = Concat({before, during});
    }

    program.Signal(SIGTERM);
    EXPECT_EQ(program.WaitForExit(), 0) << program.StandardError();
    EXPECT_EQ(LinesWithoutStamps(program.EventFileBytes()), expected);
}

INSTANTIATE_TEST_SUITE_P(Faults, FileFault, ::testing::ValuesIn(AllCases()), CaseName);

// Deleting the file is no failure: the next event creates it anew, and only the events since
// the deletion are in the new file.
using FileDeleted = ProgramCheck;

TEST_F(FileDeleted, WhileRunningTheNextEventCreatesItAnew) {
    ProgramRunner program = MakeProgram();
    program.Start();
    ASSERT_TRUE(program.WaitUntilListening()) << program.StandardError();
    PacedSender sender;

    const std::vector<Datagram> before = Events(100, "AP-Hall");
    for (const Datagram& d : before) ASSERT_TRUE(sender.Send(d.bytes));
    ASSERT_TRUE(Fence(sender));
    ASSERT_EQ(LinesWithoutStamps(program.EventFileBytes()), Concat({before}));

    ASSERT_TRUE(fs::remove(program.EventFile()));
    const std::vector<Datagram> after = Events(200, "AP-Yard");
    for (const Datagram& d : after) ASSERT_TRUE(sender.Send(d.bytes));
    ASSERT_TRUE(Fence(sender));
    EXPECT_EQ(LinesWithoutStamps(program.EventFileBytes()), Concat({after}));

    program.Signal(SIGTERM);
    EXPECT_EQ(program.WaitForExit(), 0) << program.StandardError();
    EXPECT_EQ(LinesWithoutStamps(program.EventFileBytes()), Concat({after}));
}

}  // namespace
}  // namespace vestrel::testing
