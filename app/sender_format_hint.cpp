#include "app/sender_format_hint.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "app/notice.h"

namespace vestrel {
namespace {

constexpr std::size_t kMacLength = 17;  // "02:1A:2B:3C:4D:5E"

bool IsHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// Six pairs of hexadecimal digits, separated by ':'.
bool IsMac(std::string_view text) {
    if (text.size() != kMacLength) return false;
    for (std::size_t i = 0; i < kMacLength; ++i) {
        if (i % 3 == 2 ? text[i] != ':' : !IsHex(text[i])) return false;
    }
    return true;
}

// The MAC address that ends right before the "@" at `at`, standing alone as a word (at the
// text's start, or after a blank or a ':').
bool MacBefore(std::string_view text, std::size_t at) {
    if (at < kMacLength || !IsMac(text.substr(at - kMacLength, kMacLength))) return false;
    const std::size_t start = at - kMacLength;
    return start == 0 || text[start - 1] == ' ' || text[start - 1] == ':';
}

// Whether `verb` stands at `at` as the word that a client line's action is: after a blank that
// does not follow a comma ("disassociated, connected to other interface" is a debug line's
// cause, not its action), and followed by the end, a comma or a blank.
bool VerbAt(std::string_view text, std::size_t at, std::string_view verb) {
    if (text.compare(at, verb.size(), verb) != 0) return false;
    if (at < 2 || text[at - 1] != ' ' || text[at - 2] == ',') return false;
    const std::size_t end = at + verb.size();
    return end == text.size() || text[end] == ',' || text[end] == ' ' || text[end] == '\r' ||
           text[end] == '\n';
}

std::uint32_t Hash(std::string_view text) {
    const auto hash = static_cast<std::uint32_t>(std::hash<std::string_view>{}(text));
    return hash == 0 ? 1 : hash;  // 0 stands for "none yet"
}

// The word before the MAC address at `macAt` when it is a list of log topics ("wireless,info",
// "wireless,debug"): lower-case letters and digits joined by commas.
bool TopicsBefore(std::string_view text, std::size_t macAt) {
    if (macAt < 2 || text[macAt - 1] != ' ') return false;
    const std::size_t end = macAt - 1;
    std::size_t start = end;
    bool comma = false;
    while (start > 0 && text[start - 1] != ' ') {
        const char c = text[start - 1];
        if (c == ',') {
            comma = true;
        } else if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) {
            return false;
        }
        --start;
    }
    return comma && start < end && text[start] != ',' && text[end - 1] != ',';
}

// A point name as a notice may show it: one line of plain characters.
std::string Printable(std::string_view text) {
    std::string out(text.substr(0, 64));
    for (char& c : out) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte >= 0x7F) c = '?';
    }
    return out;
}

}  // namespace

std::optional<ClientLine> ReadClientLine(std::string_view text) {
    for (std::size_t at = text.find('@'); at != std::string_view::npos;
         at = text.find('@', at + 1)) {
        if (!MacBefore(text, at)) continue;
        // The first action word after the "@" ends the interface's name, blanks and all.
        for (std::size_t verb = text.find("connected", at + 1); verb != std::string_view::npos;
             verb = text.find("connected", verb + 1)) {
            std::string_view action;
            std::size_t word = verb;
            if (verb >= 3 && text.compare(verb - 3, 3, "dis") == 0) {
                word = verb - 3;
                if (VerbAt(text, word, kActionDisconnected)) action = kActionDisconnected;
            } else if (VerbAt(text, word, kActionConnected)) {
                action = kActionConnected;
            }
            if (action.empty()) continue;
            std::string_view interfaceName = text.substr(at + 1, word - 1 - (at + 1));
            if (!interfaceName.empty() && interfaceName.back() == ':')
                interfaceName.remove_suffix(1);
            return ClientLine{at - kMacLength, text.substr(at - kMacLength, kMacLength),
                              interfaceName, action};
        }
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<RoamLine> ReadRoamLine(std::string_view text) {
    constexpr std::string_view kRoamed = " roamed to ";
    const std::size_t roamed = text.find(kRoamed);
    if (roamed == std::string_view::npos) return std::nullopt;
    // The first MAC address with "@" before the words, the second right after them.
    const std::size_t firstAt = text.find('@');
    if (firstAt == std::string_view::npos || firstAt > roamed || !MacBefore(text, firstAt)) {
        return std::nullopt;
    }
    const std::size_t secondAt = roamed + kRoamed.size() + kMacLength;
    if (secondAt >= text.size() || text[secondAt] != '@' || !MacBefore(text, secondAt)) {
        return std::nullopt;
    }
    std::string_view to = text.substr(secondAt + 1);
    to = to.substr(0, to.find_first_of(", \r\n"));
    return RoamLine{text.substr(firstAt + 1, roamed - firstAt - 1), to};
}

bool IsStandaloneInterfaceName(std::string_view interfaceName) {
    if (const std::size_t ssid = interfaceName.find('(');
        ssid != std::string_view::npos && interfaceName.back() == ')') {
        interfaceName = interfaceName.substr(0, ssid);
    }
    for (const std::string_view stem : {std::string_view("wlan"), std::string_view("wifi")}) {
        if (interfaceName.size() <= stem.size() || interfaceName.substr(0, stem.size()) != stem)
            continue;
        const std::string_view number = interfaceName.substr(stem.size());
        bool digits = true;
        for (const char c : number) digits = digits && c >= '0' && c <= '9';
        if (digits) return true;
    }
    return false;
}

bool HasNoSyslogHeader(const TSysLogMessage& message) {
    // A PRI part is "<" up to four digits ">", so at most 6 bytes; a header takes 16 more.
    constexpr std::size_t kLongestPri = 6;
    return message.RawText.size() - message.Msg.Text.size() <= kLongestPri;
}

std::string SenderFormatNotice(SenderFault fault, std::string_view address, NoticeLanguage language,
                               std::string_view point) {
    const bool russian = language == NoticeLanguage::Russian;
    std::string notice = "Vestrel: " + std::string(address);
    switch (fault) {
        case SenderFault::NoHeader:
            // "... шлёт журнал без заголовка syslog (удалённый формат RouterOS по умолчанию),
            // поэтому его подключения показываются без точки и клиента, а отключения теряются.
            // Включите в его действии журнала формат BSD syslog: см. "Pointing the access points
            // at Vestrel" в README Vestrel."
            notice +=
                russian ? " \xF8\xEB\xB8\xF2 \xE6\xF3\xF0\xED\xE0\xEB \xE1\xE5\xE7 "
                          "\xE7\xE0\xE3\xEE\xEB\xEE\xE2\xEA\xE0 syslog "
                          "(\xF3\xE4\xE0\xEB\xB8\xED\xED\xFB\xE9 \xF4\xEE\xF0\xEC\xE0\xF2 RouterOS "
                          "\xEF\xEE \xF3\xEC\xEE\xEB\xF7\xE0\xED\xE8\xFE), "
                          "\xEF\xEE\xFD\xF2\xEE\xEC\xF3 \xE5\xE3\xEE "
                          "\xEF\xEE\xE4\xEA\xEB\xFE\xF7\xE5\xED\xE8\xFF "
                          "\xEF\xEE\xEA\xE0\xE7\xFB\xE2\xE0\xFE\xF2\xF1\xFF \xE1\xE5\xE7 "
                          "\xF2\xEE\xF7\xEA\xE8 \xE8 \xEA\xEB\xE8\xE5\xED\xF2\xE0, \xE0 "
                          "\xEE\xF2\xEA\xEB\xFE\xF7\xE5\xED\xE8\xFF "
                          "\xF2\xE5\xF0\xFF\xFE\xF2\xF1\xFF. \xC2\xEA\xEB\xFE\xF7\xE8\xF2\xE5 \xE2 "
                          "\xE5\xE3\xEE \xE4\xE5\xE9\xF1\xF2\xE2\xE8\xE8 "
                          "\xE6\xF3\xF0\xED\xE0\xEB\xE0 \xF4\xEE\xF0\xEC\xE0\xF2 BSD syslog: "
                          "\xF1\xEC. \"Pointing the access points at Vestrel\" \xE2 README Vestrel."
                        : " sends its log without a syslog header (RouterOS's default remote"
                          " format), so its connects show no access point or client and its"
                          " disconnects are lost. Set its logging action to BSD syslog: see"
                          " \"Pointing the access points at Vestrel\" in Vestrel's README.";
            break;
        case SenderFault::RoamedTo:
            // "... сообщает о переходах клиентов между точками строками "roamed to" (RouterOS 7),
            // а окно их показать не может: клиент в нём остаётся на точке, к которой подключился
            // сначала. Их показывает отчёт о переходах по собственному журналу точек: см.
            // "RouterOS 7 and CAPsMAN" в README Vestrel."
            notice +=
                russian
                    ? " \xF1\xEE\xEE\xE1\xF9\xE0\xE5\xF2 \xEE \xEF\xE5\xF0\xE5\xF5\xEE\xE4\xE0\xF5 "
                      "\xEA\xEB\xE8\xE5\xED\xF2\xEE\xE2 \xEC\xE5\xE6\xE4\xF3 "
                      "\xF2\xEE\xF7\xEA\xE0\xEC\xE8 \xF1\xF2\xF0\xEE\xEA\xE0\xEC\xE8 \"roamed to\" "
                      "(RouterOS 7), \xE0 \xEE\xEA\xED\xEE \xE8\xF5 "
                      "\xEF\xEE\xEA\xE0\xE7\xE0\xF2\xFC \xED\xE5 \xEC\xEE\xE6\xE5\xF2: "
                      "\xEA\xEB\xE8\xE5\xED\xF2 \xE2 \xED\xB8\xEC \xEE\xF1\xF2\xE0\xB8\xF2\xF1\xFF "
                      "\xED\xE0 \xF2\xEE\xF7\xEA\xE5, \xEA \xEA\xEE\xF2\xEE\xF0\xEE\xE9 "
                      "\xEF\xEE\xE4\xEA\xEB\xFE\xF7\xE8\xEB\xF1\xFF \xF1\xED\xE0\xF7\xE0\xEB\xE0. "
                      "\xC8\xF5 \xEF\xEE\xEA\xE0\xE7\xFB\xE2\xE0\xE5\xF2 \xEE\xF2\xF7\xB8\xF2 \xEE "
                      "\xEF\xE5\xF0\xE5\xF5\xEE\xE4\xE0\xF5 \xEF\xEE "
                      "\xF1\xEE\xE1\xF1\xF2\xE2\xE5\xED\xED\xEE\xEC\xF3 "
                      "\xE6\xF3\xF0\xED\xE0\xEB\xF3 \xF2\xEE\xF7\xE5\xEA: \xF1\xEC. \"RouterOS 7 "
                      "and CAPsMAN\" \xE2 README Vestrel."
                    : " reports clients' moves between access points as \"roamed to\""
                      " lines (RouterOS 7), which the window cannot show: there a client"
                      " stays at the point it first connected to. The roam report on the"
                      " access points' own log shows them: see \"RouterOS 7 and"
                      " CAPsMAN\" in Vestrel's README.";
            break;
        case SenderFault::UnreadableClients:
            // "... шлёт строки о клиентах, которые окно не может прочесть, скорее всего из-за
            // пробелов в именах его интерфейсов (CAPsMAN называет интерфейсы по именам точек):
            // таких клиентов в окне нет или они показаны неверно. Дайте точкам и интерфейсам
            // имена без пробелов: см. "RouterOS 7 and CAPsMAN" в README Vestrel."
            notice +=
                russian
                    ? " \xF8\xEB\xB8\xF2 \xF1\xF2\xF0\xEE\xEA\xE8 \xEE "
                      "\xEA\xEB\xE8\xE5\xED\xF2\xE0\xF5, \xEA\xEE\xF2\xEE\xF0\xFB\xE5 "
                      "\xEE\xEA\xED\xEE \xED\xE5 \xEC\xEE\xE6\xE5\xF2 "
                      "\xEF\xF0\xEE\xF7\xE5\xF1\xF2\xFC, \xF1\xEA\xEE\xF0\xE5\xE5 "
                      "\xE2\xF1\xE5\xE3\xEE \xE8\xE7-\xE7\xE0 \xEF\xF0\xEE\xE1\xE5\xEB\xEE\xE2 "
                      "\xE2 \xE8\xEC\xE5\xED\xE0\xF5 \xE5\xE3\xEE "
                      "\xE8\xED\xF2\xE5\xF0\xF4\xE5\xE9\xF1\xEE\xE2 (CAPsMAN "
                      "\xED\xE0\xE7\xFB\xE2\xE0\xE5\xF2 \xE8\xED\xF2\xE5\xF0\xF4\xE5\xE9\xF1\xFB "
                      "\xEF\xEE \xE8\xEC\xE5\xED\xE0\xEC \xF2\xEE\xF7\xE5\xEA): "
                      "\xF2\xE0\xEA\xE8\xF5 \xEA\xEB\xE8\xE5\xED\xF2\xEE\xE2 \xE2 \xEE\xEA\xED\xE5 "
                      "\xED\xE5\xF2 \xE8\xEB\xE8 \xEE\xED\xE8 \xEF\xEE\xEA\xE0\xE7\xE0\xED\xFB "
                      "\xED\xE5\xE2\xE5\xF0\xED\xEE. \xC4\xE0\xE9\xF2\xE5 \xF2\xEE\xF7\xEA\xE0\xEC "
                      "\xE8 \xE8\xED\xF2\xE5\xF0\xF4\xE5\xE9\xF1\xE0\xEC \xE8\xEC\xE5\xED\xE0 "
                      "\xE1\xE5\xE7 \xEF\xF0\xEE\xE1\xE5\xEB\xEE\xE2: \xF1\xEC. \"RouterOS 7 and "
                      "CAPsMAN\" \xE2 README Vestrel."
                    : " sends client lines that the window cannot read, most likely for"
                      " spaces in its interface names (CAPsMAN names interfaces after"
                      " the access points): such clients are missing from the window or"
                      " shown wrong. Give the access points and interfaces names without"
                      " spaces: see \"RouterOS 7 and CAPsMAN\" in Vestrel's README.";
            break;
        case SenderFault::TopicsBeforeMac:
            // "... ставит темы журнала перед MAC-адресом клиента (add-topics-string=yes),
            // поэтому окно принимает их за часть адреса и показывает такое устройство отдельно
            // от него же на других точках. Задайте add-topics-string=no в его действии журнала:
            // см. "RouterOS 7 and CAPsMAN" в README Vestrel."
            notice +=
                russian
                    ? " \xF1\xF2\xE0\xE2\xE8\xF2 \xF2\xE5\xEC\xFB \xE6\xF3\xF0\xED\xE0\xEB\xE0 "
                      "\xEF\xE5\xF0\xE5\xE4 MAC-\xE0\xE4\xF0\xE5\xF1\xEE\xEC "
                      "\xEA\xEB\xE8\xE5\xED\xF2\xE0 (add-topics-string=yes), "
                      "\xEF\xEE\xFD\xF2\xEE\xEC\xF3 \xEE\xEA\xED\xEE "
                      "\xEF\xF0\xE8\xED\xE8\xEC\xE0\xE5\xF2 \xE8\xF5 \xE7\xE0 \xF7\xE0\xF1\xF2\xFC "
                      "\xE0\xE4\xF0\xE5\xF1\xE0 \xE8 \xEF\xEE\xEA\xE0\xE7\xFB\xE2\xE0\xE5\xF2 "
                      "\xF2\xE0\xEA\xEE\xE5 \xF3\xF1\xF2\xF0\xEE\xE9\xF1\xF2\xE2\xEE "
                      "\xEE\xF2\xE4\xE5\xEB\xFC\xED\xEE \xEE\xF2 \xED\xE5\xE3\xEE \xE6\xE5 "
                      "\xED\xE0 \xE4\xF0\xF3\xE3\xE8\xF5 \xF2\xEE\xF7\xEA\xE0\xF5. "
                      "\xC7\xE0\xE4\xE0\xE9\xF2\xE5 add-topics-string=no \xE2 \xE5\xE3\xEE "
                      "\xE4\xE5\xE9\xF1\xF2\xE2\xE8\xE8 \xE6\xF3\xF0\xED\xE0\xEB\xE0: \xF1\xEC. "
                      "\"RouterOS 7 and CAPsMAN\" \xE2 README Vestrel."
                    : " puts its log topics before the client's MAC address"
                      " (add-topics-string=yes), so the window takes them for part of"
                      " the address and shows such a device apart from the same device"
                      " at other points. Set add-topics-string=no on its logging action:"
                      " see \"RouterOS 7 and CAPsMAN\" in Vestrel's README.";
            break;
        case SenderFault::OnePointManyCaps:
            // "... записывает клиентов нескольких интерфейсов точек под одной точкой "<point>"
            // (менеджер CAPsMAN ведёт журнал за свои точки), поэтому окно показывает всех
            // клиентов на этой точке и ни одного перехода между точками. Шлите вместо этого
            // собственный журнал каждой точки, где он есть: см. "RouterOS 7 and CAPsMAN" в
            // README Vestrel."
            notice +=
                russian
                    ? " \xE7\xE0\xEF\xE8\xF1\xFB\xE2\xE0\xE5\xF2 \xEA\xEB\xE8\xE5\xED\xF2\xEE\xE2 "
                      "\xED\xE5\xF1\xEA\xEE\xEB\xFC\xEA\xE8\xF5 "
                      "\xE8\xED\xF2\xE5\xF0\xF4\xE5\xE9\xF1\xEE\xE2 \xF2\xEE\xF7\xE5\xEA "
                      "\xEF\xEE\xE4 \xEE\xE4\xED\xEE\xE9 \xF2\xEE\xF7\xEA\xEE\xE9 \""
                    : " logs the clients of several access points' interfaces all under"
                      " the one point \"";
            notice += Printable(point);
            notice +=
                russian
                    ? "\" (\xEC\xE5\xED\xE5\xE4\xE6\xE5\xF0 CAPsMAN \xE2\xE5\xE4\xB8\xF2 "
                      "\xE6\xF3\xF0\xED\xE0\xEB \xE7\xE0 \xF1\xE2\xEE\xE8 \xF2\xEE\xF7\xEA\xE8), "
                      "\xEF\xEE\xFD\xF2\xEE\xEC\xF3 \xEE\xEA\xED\xEE "
                      "\xEF\xEE\xEA\xE0\xE7\xFB\xE2\xE0\xE5\xF2 \xE2\xF1\xE5\xF5 "
                      "\xEA\xEB\xE8\xE5\xED\xF2\xEE\xE2 \xED\xE0 \xFD\xF2\xEE\xE9 "
                      "\xF2\xEE\xF7\xEA\xE5 \xE8 \xED\xE8 \xEE\xE4\xED\xEE\xE3\xEE "
                      "\xEF\xE5\xF0\xE5\xF5\xEE\xE4\xE0 \xEC\xE5\xE6\xE4\xF3 "
                      "\xF2\xEE\xF7\xEA\xE0\xEC\xE8. \xD8\xEB\xE8\xF2\xE5 \xE2\xEC\xE5\xF1\xF2\xEE "
                      "\xFD\xF2\xEE\xE3\xEE \xF1\xEE\xE1\xF1\xF2\xE2\xE5\xED\xED\xFB\xE9 "
                      "\xE6\xF3\xF0\xED\xE0\xEB \xEA\xE0\xE6\xE4\xEE\xE9 \xF2\xEE\xF7\xEA\xE8, "
                      "\xE3\xE4\xE5 \xEE\xED \xE5\xF1\xF2\xFC: \xF1\xEC. \"RouterOS 7 and "
                      "CAPsMAN\" \xE2 README Vestrel."
                    : "\" (a CAPsMAN manager logging for its access points), so the"
                      " window shows every client at that point and no move between the"
                      " access points. Send each access point's own log instead, where"
                      " it has one: see \"RouterOS 7 and CAPsMAN\" in Vestrel's README.";
            break;
    }
    return notice;
}

std::string SenderFormatNotice(const std::vector<SenderFault>& faults, std::string_view address,
                               NoticeLanguage language, std::string_view point) {
    std::string line;
    for (const SenderFault fault : faults) {
        std::string notice = SenderFormatNotice(fault, address, language, point);
        if (line.empty()) {
            line = std::move(notice);
            continue;
        }
        // Each notice goes on with its verb after "Vestrel: <address>".
        const std::size_t verb = std::string_view("Vestrel: ").size() + address.size();
        line += language == NoticeLanguage::Russian
                    ? " \xCA\xF0\xEE\xEC\xE5 \xF2\xEE\xE3\xEE, \xEE\xED"  // "Кроме того, он"
                    : " It also";
        line.append(notice, verb);
    }
    return line;
}

SenderFormatHint::SenderFormatHint(NoticeLanguage language) : language_(language) {}

void SenderFormatHint::Tell(Sender& sender, SenderFault fault, const std::string& address,
                            std::vector<SenderFinding>& found) const {
    if (sender.Told(fault)) return;
    sender.told |= Sender::Bit(fault);
    found.push_back({address, fault,
                     fault == SenderFault::OnePointManyCaps ? event_.PointName : std::string()});
}

std::vector<SenderFinding> SenderFormatHint::Observe(const TSysLogMessage& message) {
    std::vector<SenderFinding> notices;
    const std::string_view text = message.RawText;
    // Every client line holds "@": most other datagrams end here, after one byte search.
    if (std::memchr(text.data(), '@', text.size()) == nullptr) return notices;
    const std::optional<RoamLine> roam = ReadRoamLine(text);
    const std::optional<ClientLine> line = roam ? std::nullopt : ReadClientLine(text);
    if (!roam && !line) return notices;

    auto found = senders_.find(message.SenderAddress);
    if (found == senders_.end()) {
        if (senders_.size() >= kMaxSenders) return notices;
        found = senders_.emplace(message.SenderAddress, Sender{}).first;
    }
    Sender& sender = found->second;
    if (roam) {
        // A band change on one standalone point (wifi1 to wifi2) leaves the client at that point.
        if (!(IsStandaloneInterfaceName(roam->from) && IsStandaloneInterfaceName(roam->to))) {
            Tell(sender, SenderFault::RoamedTo, message.SenderAddress, notices);
        }
        return notices;
    }
    if (HasNoSyslogHeader(message)) {
        // The default format's topics stand first and its point is blank: that is this notice's
        // matter alone. A recognised line does not vouch for the sender: its point is a word of
        // the message, not a host name.
        if (sender.Told(SenderFault::NoHeader)) return notices;
        if (sender.headerlessLines < kHeaderlessLines) ++sender.headerlessLines;
        const bool blankPoint = ParseEventLine(text, event_) && event_.PointName.empty();
        if (blankPoint || sender.headerlessLines >= kHeaderlessLines) {
            Tell(sender, SenderFault::NoHeader, message.SenderAddress, notices);
        }
        return notices;
    }
    LookAtHeadered(sender, *line, message, notices);
    return notices;
}

void SenderFormatHint::LookAtHeadered(Sender& sender, const ClientLine& line,
                                      const TSysLogMessage& message,
                                      std::vector<SenderFinding>& notices) {
    const bool capsDecided = sender.manyPoints || sender.Told(SenderFault::OnePointManyCaps);
    if (capsDecided && sender.Told(SenderFault::UnreadableClients) &&
        sender.Told(SenderFault::TopicsBeforeMac)) {
        return;  // nothing left to tell of this sender
    }
    const bool recognised = ParseEventLine(message.RawText, event_);
    const std::string_view text = message.RawText;
    if (TopicsBefore(text, line.macAt)) {
        Tell(sender, SenderFault::TopicsBeforeMac, message.SenderAddress, notices);
    } else if (!recognised || event_.Action != line.action || event_.PointName.empty() ||
               event_.ClientMac != line.mac) {
        Tell(sender, SenderFault::UnreadableClients, message.SenderAddress, notices);
    }
    if (capsDecided || event_.PointName.empty()) return;
    // One point across CAP-named interfaces: the name the window shows is the manager's.
    const std::uint32_t point = Hash(event_.PointName);
    if (sender.point == 0) sender.point = point;
    if (sender.point != point) {
        sender.manyPoints = true;  // several points behind one address: a relay, no manager
        return;
    }
    if (IsStandaloneInterfaceName(line.interfaceName)) return;
    const std::uint32_t cap = Hash(line.interfaceName);
    for (std::size_t i = 0; i < sender.capInterfaces; ++i) {
        if (sender.caps[i] == cap) return;
    }
    sender.caps[sender.capInterfaces++] = cap;
    if (sender.capInterfaces == kCapInterfaces) {
        Tell(sender, SenderFault::OnePointManyCaps, message.SenderAddress, notices);
    }
}

void SenderFormatHint::Gather(const TSysLogMessage& message, Clock::time_point now) {
    for (SenderFinding& finding : Observe(message)) {
        const auto same = [&](const Gathering& g) { return g.address == finding.address; };
        auto gathering = std::find_if(gathering_.begin(), gathering_.end(), same);
        if (gathering == gathering_.end()) {
            gathering_.push_back({now + kGathering, std::move(finding.address), {}, {}});
            gathering = std::prev(gathering_.end());
        }
        gathering->faults.push_back(finding.fault);
        if (!finding.point.empty()) gathering->point = std::move(finding.point);
    }
}

std::optional<std::chrono::milliseconds> SenderFormatHint::ObserveAndTell(
    const TSysLogMessage& message, Clock::time_point now) {
    Gather(message, now);
    return TellDue(now);
}

std::vector<std::string> SenderFormatHint::TakeDue(Clock::time_point now) {
    // Every gathering lasts as long, so those that have ended are the first ones.
    const auto ended = std::find_if(gathering_.begin(), gathering_.end(),
                                    [&](const Gathering& g) { return g.due > now; });
    std::vector<std::string> lines;
    for (auto g = gathering_.begin(); g != ended; ++g) {
        lines.push_back(SenderFormatNotice(g->faults, g->address, language_, g->point));
    }
    gathering_.erase(gathering_.begin(), ended);
    return lines;
}

std::optional<SenderFormatHint::Clock::time_point> SenderFormatHint::NextDue() const {
    if (gathering_.empty()) return std::nullopt;
    return gathering_.front().due;
}

std::optional<std::chrono::milliseconds> SenderFormatHint::TellDue(Clock::time_point now) {
    for (const std::string& line : TakeDue(now)) Notice(NoticeSystemText(line));
    const std::optional<Clock::time_point> due = NextDue();
    if (!due) return std::nullopt;
    return std::chrono::ceil<std::chrono::milliseconds>(*due - now);
}

void SenderFormatHint::TellAll() { TellDue(Clock::time_point::max()); }

}  // namespace vestrel
