/*
 * Each delivery passes the base class first, then becomes a parsed message that takes its arrival
 * time from the binding and goes to OnSyslog.
 */
#include "syslog/syslog_server.h"

#include "syslog/local_clock.h"

namespace vestrel {

TSyslogServer::TSyslogServer() { SetDefaultPort(kSyslogPort); }

TSyslogServer::~TSyslogServer() {
    try {
        Deactivate();
    } catch (...) {
        // The base class closes the sockets all the same.
    }
}

void TSyslogServer::ReceiveDatagram(TDatagramStream& AData, TSocketHandle& ABinding) {
    TUDPServer::ReceiveDatagram(AData, ABinding);
    // LocalNow is read at delivery, so it can be later than ReceivedAt.
    TSysLogMessage message = MakeSysLogMessage(AData.Bytes(), ABinding.SenderIP, LocalNow());
    message.ReceivedAt = ABinding.ReceivedAt;
    if (OnSyslog) OnSyslog(*this, message, ABinding);
}

}  // namespace vestrel
