// One syslog message made from one datagram: its raw bytes, its sender and the fields parsed from
// it. Made and owned by the intake for one delivery and lent to the handler; any thread, no locks.
// The parse never fails; only reading TSysLogMsgPart::PID can throw (EConvertError).
#pragma once

#include <chrono>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

#include "syslog/local_clock.h"

namespace vestrel {

using TSyslogPRI = int;  // 0 to 191: facility * 8 + severity

// By code. sfClockDaemonOne is declared before sfUUCP, with the codes still 9 and 8.
enum class TSyslogFacility {
    sfKernel = 0,
    sfUserLevel = 1,
    sfMailSystem = 2,
    sfSystemDaemon = 3,
    sfSecurityOne = 4,
    sfSysLogInternal = 5,
    sfLPR = 6,
    sfNNTP = 7,
    sfClockDaemonOne = 9,
    sfUUCP = 8,
    sfSecurityTwo = 10,
    sfFTPDaemon = 11,
    sfNTP = 12,
    sfLogAudit = 13,
    sfLogAlert = 14,
    sfClockDaemonTwo = 15,
    sfLocalUseZero = 16,
    sfLocalUseOne = 17,
    sfLocalUseTwo = 18,
    sfLocalUseThree = 19,
    sfLocalUseFour = 20,
    sfLocalUseFive = 21,
    sfLocalUseSix = 22,
    sfLocalUseSeven = 23,
};

enum class TSyslogSeverity {
    slEmergency = 0,
    slAlert = 1,
    slCritical = 2,
    slError = 3,
    slWarning = 4,
    slNotice = 5,
    slInformational = 6,
    slDebug = 7,
};

// A text that should be an integer and is not.
class EConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The MSG part. Only Text is stored; the rest is worked out from it on every read.
class TSysLogMsgPart {
public:
    std::string Text;
    bool PIDAvailable = false;

    // The text before the first ':' (when it is not the first character), cut at its first '['.
    std::string Process() const;
    // The integer between the '[' before that ':' and the next ']'; -1 when there is no such
    // ':', no '[' or nothing between the brackets. Throws EConvertError when what stands there is
    // no integer.
    int PID() const;
    // Everything after that ':', or all of Text when there is none.
    std::string Content() const;
};

class TSysLogMessage {
public:
    static constexpr std::size_t kMaxRawText = 1024;
    static constexpr TSyslogPRI kDefaultPri = 13;  // user level, notice

    std::string RawText;  // the datagram's first bytes, byte for byte
    std::string SenderAddress;
    // The datagram's arrival (TSocketHandle::ReceivedAt), the moment its event is stamped with.
    std::chrono::system_clock::time_point ReceivedAt{};
    TSyslogPRI Pri = kDefaultPri;
    TLocalDateTime MessageTime{};
    std::string Hostname;
    TSysLogMsgPart Msg;

    TSyslogFacility Facility() const { return static_cast<TSyslogFacility>(Pri / 8); }
    TSyslogSeverity Severity() const { return static_cast<TSyslogSeverity>(Pri % 8); }

    // Sets Pri, MessageTime, Hostname and Msg from RawText; `now` is the local time of the
    // intake, whose year also dates the header. Never rejects a text and never changes RawText.
    void Parse(TLocalDateTime now);
};

// The message for one datagram: RawText is its first kMaxRawText bytes, then the parse.
TSysLogMessage MakeSysLogMessage(std::string_view datagram, std::string_view senderAddress,
                                 TLocalDateTime now);

}  // namespace vestrel
