// Tells, once per sender and run, when a sender's datagrams look like RouterOS's default remote
// format, which has no syslog header: its connects come out with a blank point and client and its
// disconnects are lost, and the window cannot say why. Main thread (one delivery at a time); the
// window's handler calls Observe for every message. Throws only std::bad_alloc.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>

#include "monitor/event_parser.h"
#include "syslog/syslog_message.h"

namespace vestrel {

class SenderFormatHint {
public:
    // Headerless datagrams in a row, none recognised, after which a sender is told about. A point
    // in the default format sends a disconnect line and, with signal strength, every connect line
    // in a form the parser cannot read; a run this long is no chance.
    static constexpr int kUnrecognisedRun = 8;
    // Senders remembered at most: a flood of forged addresses cannot grow the table further.
    static constexpr std::size_t kMaxSenders = 4096;

    // Looks at one message. Returns the notice for its sender the first time that sender's
    // datagrams look headerless (a recognised event with an empty point name, or
    // kUnrecognisedRun headerless datagrams in a row of which none is recognised); else empty.
    std::string Observe(const TSysLogMessage& message);

    // Observe, and the notice, if any, given to the administrator (app/notice.h).
    void ObserveAndTell(const TSysLogMessage& message);

private:
    struct Sender {
        int unrecognisedRun = 0;
        bool told = false;
    };
    std::unordered_map<std::string, Sender> senders_;
    WirelessEvent event_;  // kept between calls so that a parse allocates nothing new
};

// Whether the text carries no syslog header: nothing of it but a PRI part, if any, was taken as
// the header (a valid header, time stamp and host name, is at least 17 bytes).
bool HasNoSyslogHeader(const TSysLogMessage& message);

// The notice for `address`: what is wrong with its datagrams and where to read the fix.
std::string SenderFormatNotice(std::string_view address);

}  // namespace vestrel
