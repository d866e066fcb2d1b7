// Checks a raw log that a real daemon wrote through contrib/'s configuration: FILE holds each
// message of MESSAGES (messages.tsv) twice, sent with RouterOS's BSD header and without, and every
// line must read whole as "rsyslog-iso": the receive stamp with its year and zone, the access
// point's name (or SENDER, the address, for a message without a header) and the message that was
// sent. Prints the first line that does not and exits 1.
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "report/collector_formats.h"
#include "report/routeros_message.h"

namespace {

std::vector<std::string> ReadLines(const char* path) {
    std::ifstream file(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    return lines;
}

std::string Describe(const std::optional<vestrel::report::ClientLine>& line) {
    if (!line) return "none";
    std::string out = std::to_string(static_cast<int>(line->verb));
    for (std::string_view part :
         {line->mac, line->interface, line->targetMac, line->targetInterface, line->reason}) {
        out.append("|");
        out.append(part);
    }
    out.append("|");
    out.append(line->signal ? std::to_string(*line->signal) : std::string("?"));
    return out;
}

int Fail(const std::string& why, const std::string& line) {
    std::cerr << why << ": " << line << '\n';
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace vestrel::report;
    if (argc != 4) {
        std::cerr << "usage: routeros_raw_check FILE MESSAGES SENDER\n";
        return 2;
    }
    const std::vector<std::string> lines = ReadLines(argv[1]);
    const std::vector<std::string> sent = ReadLines(argv[2]);
    const std::string sender = argv[3];
    if (sent.empty() || lines.size() != 2 * sent.size()) {
        return Fail("lines: " + std::to_string(lines.size()) + " for " +
                        std::to_string(sent.size()) + " messages sent twice",
                    argv[1]);
    }
    const std::vector<std::string_view> views(lines.begin(), lines.end());
    const auto format = SniffFile(views);
    if (format != CollectorFormat::RsyslogIso) {
        return Fail("format " + std::string(format ? FormatName(*format) : "none"), argv[1]);
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string message = sent[i / 2].substr(sent[i / 2].find('\t') + 1);
        Envelope envelope;
        std::string scratch;
        if (!ReadEnvelope(CollectorFormat::RsyslogIso, lines[i], envelope, scratch)) {
            return Fail("no rsyslog-iso line", lines[i]);
        }
        if (envelope.stamp.year < 2000 || !envelope.stamp.zoneMinutes) {
            return Fail("no year or zone", lines[i]);
        }
        if (envelope.host != (i % 2 == 0 ? std::string("Router") : sender)) {
            return Fail("host " + std::string(envelope.host), lines[i]);
        }
        // With bsd-syslog off the message is "topics message", the topics tab-separated in
        // MESSAGES.
        std::string plain = sent[i / 2];
        plain[plain.find('\t')] = ' ';
        if (envelope.message != (i % 2 == 0 ? message : plain)) {
            return Fail("message not whole", lines[i]);
        }
        if (Describe(ReadClientLine(envelope.message)) != Describe(ReadClientLine(message))) {
            return Fail("client line differs", lines[i]);
        }
    }
    std::cout << argv[1] << ": " << lines.size() << " lines whole\n";
    return 0;
}
