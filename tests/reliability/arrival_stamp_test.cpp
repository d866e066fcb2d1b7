// The stamp of an event is its arrival: events that wait in the socket while the program cannot
// take them (stopped by SIGSTOP, as a debugger or a frozen session does) keep the seconds they
// came at, not the moment they were handled.
#include <signal.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "report/stamp.h"
#include "tests/reliability/reliability.h"
#include "tests/support/process_state.h"
#include "tests/support/traffic.h"
#include "tests/support/wait_for.h"

namespace vestrel::testing {
namespace {

using namespace std::chrono_literals;

report::LocalSeconds UtcNow() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The moment a file line's stamp names, read as the roam report reads it (TZ=UTC0 here).
report::LocalSeconds StampOf(const std::string& line) {
    const std::size_t id = line.find(" ID ");
    EXPECT_NE(id, std::string::npos) << line;
    if (id == std::string::npos) return -1;
    report::StampFields fields;
    EXPECT_TRUE(report::ParseStamp(line.substr(0, id), fields)) << line;
    report::StampOrder order;
    order.Observe(fields);
    const auto moment = order.Resolve(fields);
    EXPECT_TRUE(moment.has_value()) << line;
    return moment.value_or(-1);
}

class ArrivalStamp : public ProgramCheck {};

TEST_F(ArrivalStamp, EventsThatWaitedInTheSocketKeepTheirArrivalSeconds) {
    ProgramRunner program = MakeProgram({"TZ=UTC0"});
    program.Start();
    ASSERT_TRUE(program.WaitUntilListening()) << program.StandardError();
    // The first event goes through at once: the program is running and reading.
    SendDatagram(Connect("AP-Hall", ClientMac(0)).bytes);
    ASSERT_TRUE(program.WaitForLines(1)) << program.StandardError();

    program.Signal(SIGSTOP);
    ASSERT_TRUE(WaitFor(5s, [&] { return AllThreadsStopped(program.Pid()); }));

    // Three events a second and a half apart while nothing of the program runs: each one's
    // arrival second is the window [before, after] around its send.
    struct Sent {
        Datagram event;
        report::LocalSeconds before, after;
    };
    std::vector<Sent> sent;
    for (std::uint32_t i = 1; i <= 3; ++i) {
        if (i > 1) std::this_thread::sleep_for(1500ms);
        Sent one{Connect("AP-Yard", ClientMac(i)), UtcNow(), 0};
        SendDatagram(one.event.bytes);
        one.after = UtcNow();
        sent.push_back(one);
    }
    std::this_thread::sleep_for(2500ms);
    const report::LocalSeconds resumed = UtcNow();
    program.Signal(SIGCONT);
    ASSERT_TRUE(program.WaitForLines(1 + sent.size())) << program.StandardError();
    program.Signal(SIGTERM);
    EXPECT_EQ(program.WaitForExit(), 0) << program.StandardError();

    const std::vector<std::string> lines = SplitCrLfLines(program.EventFileBytes());
    ASSERT_EQ(lines.size(), 1 + sent.size());
    for (std::size_t i = 0; i < sent.size(); ++i) {
        const std::string& line = lines[1 + i];
        EXPECT_NE(line.find(*sent[i].event.line), std::string::npos) << line;
        const report::LocalSeconds stamp = StampOf(line);
        EXPECT_GE(stamp, sent[i].before) << line;
        EXPECT_LE(stamp, sent[i].after) << line;
        // Handled only after the stop ended, at least two seconds after the last arrival.
        EXPECT_LT(stamp, resumed - 1) << line;
    }
}

}  // namespace
}  // namespace vestrel::testing
