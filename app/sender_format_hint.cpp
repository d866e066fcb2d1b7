#include "app/sender_format_hint.h"

#include "app/notice.h"

namespace vestrel {

bool HasNoSyslogHeader(const TSysLogMessage& message) {
    // A PRI part is "<" up to four digits ">", so at most 6 bytes; a header takes 16 more.
    constexpr std::size_t kLongestPri = 6;
    return message.RawText.size() - message.Msg.Text.size() <= kLongestPri;
}

std::string SenderFormatNotice(std::string_view address) {
    return "Vestrel: " + std::string(address) +
           " sends its log without a syslog header (RouterOS's default remote format), so its"
           " connects show no access point or client and its disconnects are lost. Set its"
           " logging action to BSD syslog: see \"Pointing the access points at Vestrel\" in"
           " Vestrel's README.";
}

std::string SenderFormatHint::Observe(const TSysLogMessage& message) {
    // An empty datagram says nothing about the format.
    if (message.RawText.empty()) return {};
    const bool headerless = HasNoSyslogHeader(message);
    auto found = senders_.find(message.SenderAddress);
    if (!headerless) {
        // A proper line ends a run: the sender, or another behind the same address, is right.
        if (found != senders_.end()) found->second.unrecognisedRun = 0;
        return {};
    }
    if (found == senders_.end()) {
        if (senders_.size() >= kMaxSenders) return {};
        found = senders_.emplace(message.SenderAddress, Sender{}).first;
    }
    Sender& sender = found->second;
    if (sender.told) return {};
    const bool recognised = ParseEventLine(message.RawText, event_);
    if (recognised && event_.PointName.empty()) {
        sender.told = true;
    } else if (recognised) {
        sender.unrecognisedRun = 0;
    } else if (++sender.unrecognisedRun >= kUnrecognisedRun) {
        sender.told = true;
    }
    return sender.told ? SenderFormatNotice(message.SenderAddress) : std::string{};
}

void SenderFormatHint::ObserveAndTell(const TSysLogMessage& message) {
    const std::string notice = Observe(message);
    if (!notice.empty()) Notice(notice);
}

}  // namespace vestrel
