// The intake parse on any datagram: RawText is the datagram's first 1024 bytes, Pri is 0 to 191,
// the host name holds no byte of 128 or more, and Msg's text is the tail of RawText.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "syslog/syslog_message.h"

namespace {

using namespace std::chrono;

constexpr std::string_view kSender = "192.0.2.7";

void CheckMessage(std::string_view datagram, vestrel::TLocalDateTime now) {
    const vestrel::TSysLogMessage m = vestrel::MakeSysLogMessage(datagram, kSender, now);

    FUZZ_CHECK(m.RawText == datagram.substr(0, 1024));
    FUZZ_CHECK(m.SenderAddress == kSender);
    FUZZ_CHECK(m.Pri >= 0 && m.Pri <= 191);
    if (m.RawText.empty() || m.RawText[0] != '<') FUZZ_CHECK(m.Pri == 13);
    FUZZ_CHECK(static_cast<int>(m.Facility()) == m.Pri / 8);
    FUZZ_CHECK(static_cast<int>(m.Severity()) == m.Pri % 8);
    for (const char c : m.Hostname) FUZZ_CHECK(static_cast<unsigned char>(c) < 128);

    const std::string_view raw = m.RawText;
    FUZZ_CHECK(m.Msg.Text.size() <= raw.size());
    FUZZ_CHECK(raw.substr(raw.size() - m.Msg.Text.size()) == m.Msg.Text);
    FUZZ_CHECK(!m.Msg.PIDAvailable);

    // A header's time lies in the year of the intake; without one, the intake's own time.
    const year_month_day date{floor<days>(m.MessageTime)};
    FUZZ_CHECK(date.ok());
    FUZZ_CHECK(date.year() == year_month_day{floor<days>(now)}.year());
    if (m.MessageTime != now) {
        // Only a valid header moves the time; its host name then ends at a blank or the end.
        FUZZ_CHECK(m.Hostname.find(' ') == std::string::npos);
        FUZZ_CHECK(m.Msg.Text.size() + m.Hostname.size() + 16 <= raw.size());
    }

    // The derived properties are read by handlers; none may misbehave on odd text.
    const std::string process = m.Msg.Process();
    const std::string content = m.Msg.Content();
    FUZZ_CHECK(process.size() <= m.Msg.Text.size() && content.size() <= m.Msg.Text.size());
    try {
        const int pid = m.Msg.PID();
        FUZZ_CHECK(pid == -1 || m.Msg.Text.find('[') != std::string::npos);
    } catch (const vestrel::EConvertError&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view datagram(reinterpret_cast<const char*>(data), size);
    // A leap year and a common one, so that 29 February is tried both ways.
    constexpr auto kLeap = local_days{year{2024} / March / 1} + hours{12};
    constexpr auto kCommon = local_days{year{2023} / December / 31} + hours{23} + minutes{59};
    CheckMessage(datagram, time_point_cast<milliseconds>(kLeap));
    CheckMessage(datagram, time_point_cast<milliseconds>(kCommon));
    return 0;
}
