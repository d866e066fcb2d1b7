// The syslog server: a UDP server on port 514 that turns each datagram into a TSysLogMessage and
// offers it through OnSyslog. Deliveries run on the main thread; whatever a handler throws goes
// back to the listener and is dropped there. Activation throws as TUDPServer does.
#pragma once

#include <cstdint>
#include <functional>

#include "syslog/syslog_message.h"
#include "syslog/udp_server.h"

namespace vestrel {

class TSyslogServer : public TUDPServer {
public:
    static constexpr std::uint16_t kSyslogPort = 514;

    using TOnSyslogEvent = std::function<void(TSyslogServer& Sender, TSysLogMessage& ASysLogMessage,
                                              TSocketHandle& ABinding)>;

    TSyslogServer();
    // Deactivates while OnSyslog still exists, so a delivery queued before the stop reaches it.
    ~TSyslogServer() override;

    // The message lives for the call only; a handler that needs it later keeps a copy.
    TOnSyslogEvent OnSyslog;

protected:
    // OnUDPRead, then a message from the datagram's first bytes and the sender, then OnSyslog.
    // The message is gone when this returns or throws.
    void ReceiveDatagram(TDatagramStream& AData, TSocketHandle& ABinding) override;
};

}  // namespace vestrel
