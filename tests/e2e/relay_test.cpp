// Vestrel behind a central syslog server: the real rsyslog and syslog-ng, configured as a site's
// server (UDP in on a spare port, a store file, a local socket of their own) plus the relay file
// shipped in contrib/ with only its target filled in, forward real RouterOS lines to the real
// program. Everything runs in this process's private network namespace; each daemon gets its own
// configuration, pid file and work directory, never the system's log socket, and is stopped by
// the test. Under CI=true a missing daemon fails the test; elsewhere it is skipped.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/case_name.h"
#include "tests/support/private_network.h"
#include "tests/support/program_runner.h"
#include "tests/support/read_file.h"
#include "tests/support/test_main.h"
#include "tests/support/traffic.h"
#include "tests/support/unavailable.h"
#include "tests/support/wait_for.h"

namespace vestrel::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kRelayPort = 5140;
// What the shipped files say where a site fills in the Vestrel host.
constexpr const char* kTargetPlaceholder = "192.0.2.10";

// Windows-1251: " подключился к ".
constexpr std::string_view kConnectedTo = " \xEF\xEE\xE4\xEA\xEB\xFE\xF7\xE8\xEB\xF1\xFF \xEA ";
// An identity in Windows-1251 letters, "АП-Холл", as RouterOS sends what it was given.
constexpr std::string_view kCyrillicPoint = "\xC0\xCF-\xD5\xEE\xEB\xEB";

using ::vestrel::testing::ReadFile;

void WriteFile(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    if (!out.flush()) throw std::runtime_error("cannot write " + path.string());
}

// `text` with `from` replaced by `to`; `from` must stand in it exactly once, so that a changed
// file cannot leave its placeholder in place unnoticed.
std::string ReplaceOnce(const std::string& text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    if (at == std::string::npos || text.find(from, at + 1) != std::string::npos) {
        throw std::runtime_error("\"" + from + "\" is not in the relay file exactly once");
    }
    return text.substr(0, at) + to + text.substr(at + from.size());
}

// One daemon as a child process: its own directory, a minimal environment, standard output and
// error into a file. It dies with the test (a parent-death signal) and is stopped by SIGTERM.
std::unique_ptr<ProgramRunner> Daemon(std::vector<std::string> argv, std::vector<std::string> env,
                                      const fs::path& dir) {
    auto daemon = std::make_unique<ProgramRunner>(argv.front(), dir, std::move(env));
    daemon->SetArguments(std::vector<std::string>(argv.begin() + 1, argv.end()));
    daemon->KeepStandardOutput();
    daemon->DieWithTest();
    return daemon;
}

enum class RelayKind { Rsyslog, SyslogNg };

// A central syslog server as a site runs it: access-point messages in over UDP on
// kRelayPort, the server's own messages in on a local socket of its own, everything kept in a
// store file, and the shipped relay file included.
class Relay {
public:
    Relay(RelayKind kind, fs::path dir) : kind_(kind), dir_(std::move(dir)) {}

    static fs::path ShippedFile(RelayKind kind) {
        return fs::path(VESTREL_CONTRIB_DIR) /
               (kind == RelayKind::Rsyslog ? "rsyslog/60-vestrel.conf" : "syslog-ng/vestrel.conf");
    }
    static fs::path Program(RelayKind kind) {
        return kind == RelayKind::Rsyslog ? fs::path(VESTREL_RSYSLOGD)
                                          : fs::path(VESTREL_SYSLOG_NG_ROOT) / "usr/sbin/syslog-ng";
    }
    // The shipped file, with the target of the test's Vestrel (on this namespace's loopback,
    // port 514) in place of the placeholder.
    static std::string FilledIn(RelayKind kind) {
        const std::string port =
            kind == RelayKind::Rsyslog ? std::string("port=\"514\"") : std::string("port(514)");
        return ReplaceOnce(
            ReplaceOnce(ReadFile(ShippedFile(kind)), kTargetPlaceholder, "127.0.0.1"), port, port);
    }

    void Start(const std::string& relayFile) {
        fs::create_directories(dir_);
        WriteFile(dir_ / "vestrel.conf", relayFile);
        std::vector<std::string> argv;
        std::vector<std::string> env = {"PATH=/usr/sbin:/usr/bin:/sbin:/bin"};
        if (kind_ == RelayKind::Rsyslog) {
            WriteFile(dir_ / "rsyslog.conf", RsyslogConfig());
            argv = {Program(kind_).string(),          "-n", "-f",
                    (dir_ / "rsyslog.conf").string(), "-i", (dir_ / "rsyslogd.pid").string()};
        } else {
            const fs::path root = VESTREL_SYSLOG_NG_ROOT;
            const fs::path modules = ModuleDirectory(root / "usr/lib/syslog-ng");
            WriteFile(dir_ / "syslog-ng.conf", SyslogNgConfig(modules.filename().string()));
            argv = {Program(kind_).string(),
                    "--foreground",
                    "--no-caps",
                    "--stderr",
                    "--cfgfile=" + (dir_ / "syslog-ng.conf").string(),
                    "--module-path=" + modules.string(),
                    "--pidfile=" + (dir_ / "syslog-ng.pid").string(),
                    "--persist-file=" + (dir_ / "syslog-ng.persist").string(),
                    "--control=" + (dir_ / "syslog-ng.ctl").string()};
            // The unpacked tree is no installed package: its own library is not where the
            // binary's run path looks.
            env.push_back("LD_LIBRARY_PATH=" + (root / "usr/lib/syslog-ng").string());
        }
        name_ = argv.front();
        daemon_ = Daemon(std::move(argv), std::move(env), dir_);
        daemon_->Start();
    }

    // Both inputs are open.
    bool WaitUntilReady() {
        return WaitFor(20s,
                       [&] {
                           return !daemon_->Running() ||
                                  (ReadSocketState(kRelayPort).found && fs::exists(LocalSocket()));
                       }) &&
               daemon_->Running();
    }

    // One message of the server's own, as a local program logs it, through the local socket.
    void LogLocally(const std::string& bytes) const {
        const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd < 0) throw std::runtime_error("socket failed");
        sockaddr_un to{};
        to.sun_family = AF_UNIX;
        std::strncpy(to.sun_path, LocalSocket().c_str(), sizeof to.sun_path - 1);
        const ssize_t sent =
            sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        close(fd);
        if (sent != static_cast<ssize_t>(bytes.size())) throw std::runtime_error("sendto failed");
    }

    // True once the server's store file holds `text`: the message has been through all its
    // rules by then, the relay file's included.
    bool WaitUntilStored(const std::string& text) const {
        return WaitFor(
            20s, [&] { return ReadFile(dir_ / "store.log").find(text) != std::string::npos; });
    }

    // SIGTERM, then true once the daemon has ended.
    bool Stop() {
        if (!daemon_) return true;
        if (daemon_->Running()) daemon_->Signal(SIGTERM);
        return daemon_->WaitForExit().has_value();
    }
    std::string Describe() const {
        return daemon_ ? name_ + " said:\n" + daemon_->StandardError() : "not started";
    }

private:
    fs::path LocalSocket() const { return dir_ / "local.sock"; }

    static fs::path ModuleDirectory(const fs::path& lib) {
        for (const auto& entry : fs::directory_iterator(lib)) {
            if (entry.is_directory()) return entry.path();  // named after the version, "3.38"
        }
        throw std::runtime_error("no module directory in " + lib.string());
    }

    // Debian's rsyslog.conf with its UDP input enabled; the system's log socket stays off, and
    // host names are not looked up, so that the server's view of a sender is its address.
    std::string RsyslogConfig() const {
        const std::string dir = dir_.string();
        return "global(workDirectory=\"" + dir +
               "\" net.enableDNS=\"off\")\n"
               "module(load=\"imuxsock\" SysSock.Use=\"off\")\n"
               "input(type=\"imuxsock\" Socket=\"" +
               LocalSocket().string() +
               "\")\n"
               "module(load=\"imudp\")\n"
               "input(type=\"imudp\" address=\"127.0.0.1\" port=\"" +
               std::to_string(kRelayPort) +
               "\")\n"
               "include(file=\"" +
               dir +
               "/vestrel.conf\")\n"
               "action(type=\"omfile\" file=\"" +
               dir + "/store.log\")\n";
    }

    // Debian's syslog-ng.conf options, a network source with the flag the relay file asks for,
    // and the relay file where Debian includes conf.d.
    std::string SyslogNgConfig(const std::string& version) const {
        const std::string dir = dir_.string();
        return "@version: " + version +
               "\n"
               "options { chain_hostnames(off); flush_lines(0); use_dns(no); use_fqdn(no);\n"
               "          dns_cache(no); stats_freq(0); };\n"
               "source s_net { udp(ip(\"127.0.0.1\") port(" +
               std::to_string(kRelayPort) +
               ") flags(store-raw-message)); };\n"
               "source s_local { unix-dgram(\"" +
               LocalSocket().string() +
               "\"); };\n"
               "destination d_store { file(\"" +
               dir +
               "/store.log\"); };\n"
               "log { source(s_net); source(s_local); destination(d_store); };\n"
               "@include \"" +
               dir + "/vestrel.conf\"\n";
    }

    RelayKind kind_;
    fs::path dir_;
    std::string name_;
    std::unique_ptr<ProgramRunner> daemon_;
};

// Real RouterOS client lines (RouterOS 7 and 6 forms, every known cause, a lower-case MAC, a
// one-digit day, an identity in Cyrillic letters) and others that a relay passes or drops.
std::vector<Datagram> AccessPointLines() {
    std::vector<Datagram> lines = {
        Connect("AP-Hall", "02:1A:2B:3C:4D:5E"),
        {"<30>Dec 22 09:07:04 AP-Yard 0a:0b:0c:0d:0e:0f@wlan2: connected",
         " ID 0a:0b:0c:0d:0e:0f" + std::string(kConnectedTo) + "AP-Yard"},
        {"<30>Jan  5 09:07:05 AP-Yard system,info,account user admin logged in from 192.0.2.7 "
         "via winbox",
         std::nullopt},
        {"<30>Jan  5 09:07:05 AP-Yard system,info ppp client connected", std::nullopt},
        Connect(kCyrillicPoint, "02:00:00:00:00:07"),
        Disconnect("AP-Hall", "02:1A:2B:3C:4D:5E"),
    };
    for (int reason = 0; reason < kReasonCount; ++reason) {
        lines.push_back(Disconnect(reason % 2 ? "AP-Yard" : "AP-Hall",
                                   ClientMac(static_cast<std::uint32_t>(reason)), reason));
    }
    return lines;
}

std::string ConnectLine(std::string_view mac, std::string_view point) {
    return " ID " + std::string(mac) + std::string(kConnectedTo) + std::string(point);
}

struct RelayCase {
    RelayKind kind;
    const char* name;
};
void PrintTo(const RelayCase& relay, std::ostream* out) { *out << relay.name; }

class RelayTest : public ::testing::TestWithParam<RelayCase> {
protected:
    void SetUp() override {
        std::string missing;
        if (!vestrel::testing::NoPrivateNetwork().empty()) {
            missing = "no private network namespace: " + vestrel::testing::NoPrivateNetwork();
        } else if (access(Relay::Program(Kind()).c_str(), X_OK) != 0) {
            missing = Relay::Program(Kind()).string() +
                      " is not there; scripts/setup.sh test installs it";
        }
        if (!missing.empty()) VESTREL_UNAVAILABLE(missing);
    }

    RelayKind Kind() const { return GetParam().kind; }

    ProgramRunner MakeVestrel() {
        return ProgramRunner(VESTREL_PROGRAM, dir_.Path(),
                             {"LC_ALL=C", "QT_QPA_PLATFORM=offscreen"});
    }

    static void SendAll(const std::vector<Datagram>& lines, int port) {
        for (const Datagram& d : lines) SendDatagram(d.bytes, port);
    }

    TempDir dir_;
};

TEST_P(RelayTest, ForwardsExactlyWhatADirectSendGives) {
    ProgramRunner program = MakeVestrel();
    program.Start();
    ASSERT_TRUE(program.WaitUntilListening()) << program.StandardError();
    Relay relay(Kind(), dir_.Path() / "relay");
    relay.Start(Relay::FilledIn(Kind()));
    ASSERT_TRUE(relay.WaitUntilReady()) << relay.Describe();

    const std::vector<Datagram> lines = AccessPointLines();
    const std::vector<std::string> expected = ExpectedLines(lines);
    SendAll(lines, 514);
    ASSERT_TRUE(program.WaitForLines(expected.size())) << program.EventFileBytes();

    // A message of the server's own that Vestrel would take for an event, were it forwarded: it
    // would stand at the front of the relayed lines.
    relay.LogLocally("<13>Dec 22 09:07:02 AP-Local: 06:00:00:00:00:01@wlan1: connected");
    ASSERT_TRUE(relay.WaitUntilStored("06:00:00:00:00:01")) << relay.Describe();

    SendAll(lines, kRelayPort);
    ASSERT_TRUE(program.WaitForLines(2 * expected.size()))
        << program.EventFileBytes() << relay.Describe();

    program.Signal(SIGTERM);
    EXPECT_EQ(program.WaitForExit(), 0) << program.StandardError();
    EXPECT_TRUE(relay.Stop()) << relay.Describe();

    const std::vector<std::string> file = LinesWithoutStamps(program.EventFileBytes());
    ASSERT_GE(file.size(), expected.size());
    const auto half = file.begin() + static_cast<std::ptrdiff_t>(expected.size());
    const std::vector<std::string> direct(file.begin(), half);
    const std::vector<std::string> relayed(half, file.end());
    EXPECT_EQ(direct, expected);
    EXPECT_EQ(relayed, direct);
}

// The obvious setting, the relay file without its template, so that each daemon forwards the
// way it does by default, is recognised by Vestrel but with the wrong text, and silently.
// rsyslog's default, RSYSLOG_TraditionalForwardFormat, puts a space after the tag "02:", cutting
// the MAC address in two, and for an identity its parser does not take for a host name writes
// the sender's address as host; syslog-ng's default writes the sender's address as host for every
// point. Each line is sent directly first, for the contrast.
TEST_P(RelayTest, TheUsualTemplateCorruptsTheLines) {
    std::string usual = Relay::FilledIn(Kind());
    std::vector<std::string> corrupted;
    if (Kind() == RelayKind::Rsyslog) {
        usual = ReplaceOnce(usual, " template=\"VestrelRaw\"", "");
        corrupted = {ConnectLine("02: 1A:2B:3C:4D:5E", "AP-Hall"),
                     ConnectLine(std::string(kCyrillicPoint) + " 02:00:00:00:00:07", "127.0.0.1")};
    } else {
        usual = ReplaceOnce(usual, " template(\"${RAWMSG}\")", "");
        corrupted = {ConnectLine("02:1A:2B:3C:4D:5E", "127.0.0.1"),
                     ConnectLine("02:00:00:00:00:07", "127.0.0.1")};
    }
    const std::vector<Datagram> lines = {Connect("AP-Hall", "02:1A:2B:3C:4D:5E"),
                                         Connect(kCyrillicPoint, "02:00:00:00:00:07")};

    ProgramRunner program = MakeVestrel();
    program.Start();
    ASSERT_TRUE(program.WaitUntilListening()) << program.StandardError();
    Relay relay(Kind(), dir_.Path() / "relay");
    relay.Start(usual);
    ASSERT_TRUE(relay.WaitUntilReady()) << relay.Describe();

    SendAll(lines, 514);
    ASSERT_TRUE(program.WaitForLines(lines.size())) << program.EventFileBytes();
    SendAll(lines, kRelayPort);
    ASSERT_TRUE(program.WaitForLines(2 * lines.size()))
        << program.EventFileBytes() << relay.Describe();
    program.Signal(SIGTERM);
    EXPECT_EQ(program.WaitForExit(), 0) << program.StandardError();
    EXPECT_TRUE(relay.Stop()) << relay.Describe();

    std::vector<std::string> expected = ExpectedLines(lines);
    expected.insert(expected.end(), corrupted.begin(), corrupted.end());
    EXPECT_EQ(LinesWithoutStamps(program.EventFileBytes()), expected);
}

INSTANTIATE_TEST_SUITE_P(Relays, RelayTest,
                         ::testing::Values(RelayCase{RelayKind::Rsyslog, "Rsyslog"},
                                           RelayCase{RelayKind::SyslogNg, "SyslogNg"}),
                         ::vestrel::testing::CaseName());

}  // namespace
}  // namespace vestrel::testing

int main(int argc, char** argv) {
    // The namespace's host name is the central server's own.
    return vestrel::testing::TestMain(argc, argv, "central-log");
}
