// The windowless program: what a user would write to do Vestrel's work without a window, against
// which the benchmark measures the desktop. A QCoreApplication whose one thread watches the same
// socket (UDP port 514 on every local address, the same receive buffer asked for the same way)
// with a QSocketNotifier and, for each datagram, makes the same syslog message and has the same
// roaming tracker stamp it, recognise it, keep the five lists and append the line to
// "Mikrotik.txt". No listener thread, no hand-off, no window. Ends with SIGTERM. Linux only.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <clocale>
#include <cstdio>
#include <string_view>

#include "bench/port_514.h"
#include "monitor/roaming_tracker.h"
#include "syslog/local_clock.h"
#include "syslog/syslog_message.h"
#include "syslog/udp_server.h"

namespace {

constexpr std::size_t kBufferSize = 8192;
static_assert(vestrel::bench::kReceiveBufferRequest == vestrel::TUDPServer::kReceiveBufferRequest);

}  // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");  // the stamp follows the user's formats, as Vestrel's does
    QCoreApplication app(argc, argv);
    const int fd = vestrel::bench::OpenPort514(SOCK_NONBLOCK);
    if (fd < 0) {
        std::perror("vestrel_windowless: port 514");
        return 1;
    }
    vestrel::RoamingTracker tracker;
    char buffer[kBufferSize];
    QSocketNotifier readable(fd, QSocketNotifier::Read);
    QObject::connect(&readable, &QSocketNotifier::activated, [&] {
        // Everything the socket holds, then back to the loop.
        for (;;) {
            sockaddr_in sender{};
            socklen_t senderLength = sizeof sender;
            const ssize_t n = recvfrom(fd, buffer, sizeof buffer, 0,
                                       reinterpret_cast<sockaddr*>(&sender), &senderLength);
            if (n < 0) return;
            char address[INET_ADDRSTRLEN] = "";
            inet_ntop(AF_INET, &sender.sin_addr, address, sizeof address);
            const vestrel::TSysLogMessage message =
                vestrel::MakeSysLogMessage(std::string_view(buffer, static_cast<std::size_t>(n)),
                                           address, vestrel::LocalNow());
            try {
                tracker.HandleMessage(message.RawText);
            } catch (const std::exception&) {
                // As in Vestrel: a failed write is kept for the next event, nothing is shown.
            }
        }
    });
    return app.exec();
}
