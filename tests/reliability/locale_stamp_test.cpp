// The real program under locales whose date and time words Windows-1251 lacks: the file gets a
// numeric stamp in Windows-1251 (no UTF-8 bytes), and the roam report reads it as the moment the
// event was handled.
#include <signal.h>

#include <chrono>
#include <clocale>
#include <string>
#include <vector>

#include "report/stamp.h"
#include "tests/reliability/reliability.h"
#include "tests/support/traffic.h"

namespace vestrel::testing {
namespace {

class LocaleStamp : public ProgramCheck, public ::testing::WithParamInterface<const char*> {};

bool IsNumericStamp(const std::string& s) {
    static const std::string kShape = "dddd-dd-dd dd:dd:dd";
    if (s.size() != kShape.size()) return false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (kShape[i] == 'd' ? (s[i] < '0' || s[i] > '9') : s[i] != kShape[i]) return false;
    }
    return true;
}

report::LocalSeconds UtcNow() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

TEST_P(LocaleStamp, FileHoldsANumericStampTheReportReads) {
    const std::string locale = GetParam();
    // The same test the program's start makes: a locale that is not generated falls back to C.
    if (std::setlocale(LC_ALL, locale.c_str()) == nullptr) {
        VESTREL_UNAVAILABLE("locale " << locale << " is not generated (scripts/setup.sh)");
    }
    std::setlocale(LC_ALL, "C");
    ProgramRunner program(VESTREL_PROGRAM, dir_.Path(),
                          {"LC_ALL=" + locale, "TZ=UTC0", "QT_QPA_PLATFORM=offscreen"});
    program.ObeyFilePermissions();
    program.Start();
    ASSERT_TRUE(program.WaitUntilListening()) << program.StandardError();

    const Datagram event = Connect("AP-Hall", ClientMac(7));
    const report::LocalSeconds before = UtcNow();
    SendDatagram(event.bytes);
    ASSERT_TRUE(program.WaitForLines(1)) << program.StandardError();
    const report::LocalSeconds after = UtcNow();
    program.Signal(SIGTERM);
    EXPECT_EQ(program.WaitForExit(), 0) << program.StandardError();

    const std::vector<std::string> lines = SplitCrLfLines(program.EventFileBytes());
    ASSERT_EQ(lines.size(), 1u);
    const std::size_t id = lines[0].find(" ID ");
    ASSERT_NE(id, std::string::npos) << lines[0];
    const std::string stamp = lines[0].substr(0, id);
    EXPECT_TRUE(IsNumericStamp(stamp)) << stamp;
    EXPECT_EQ(lines[0].substr(id), *event.line);

    report::StampFields fields;
    ASSERT_TRUE(report::ParseStamp(stamp, fields)) << stamp;
    report::StampOrder order;
    order.Observe(fields);
    const auto moment = order.Resolve(fields);
    ASSERT_TRUE(moment.has_value()) << stamp;
    EXPECT_GE(*moment, before);
    EXPECT_LE(*moment, after);
}

INSTANTIATE_TEST_SUITE_P(Locales, LocaleStamp,
                         ::testing::Values("ja_JP.UTF-8", "zh_CN.UTF-8", "ko_KR.UTF-8"),
                         [](const auto& info) { return std::string(info.param).substr(0, 5); });

}  // namespace
}  // namespace vestrel::testing
