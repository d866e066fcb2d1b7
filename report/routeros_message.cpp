/*
 * Reads a log message into a client line, and a radio's name into its access point and band.
 * ReadClientLine strips the topics, finds the MAC before the '@', lets the earliest verb after it
 * end the interface name, and takes target, reason and signal from what follows. Point and band
 * come from the same cut of the name, so they agree. ReadPointsFile makes the rules that MapPoint
 * tries in order. The views returned point into the caller's text or rules, which must outlive
 * them.
 */
#include "report/routeros_message.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "monitor/reason_phrases.h"

namespace vestrel::report {
namespace {

constexpr std::size_t npos = std::string_view::npos;

// Fit for checking a form, not for computing a value, since the mask letter 'X' passes as well.
bool IsHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == 'X' ||
           c == 'x';
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Changes ASCII letters alone and ignores the locale, so the bytes of UTF-8 names stay as they
// are.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool StartsWithNoCase(std::string_view text, std::string_view word) {
    if (text.size() < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (Lower(text[i]) != Lower(word[i])) return false;
    }
    return true;
}

std::string_view TrimSpaces(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    // '\r' is cut at the end only, where a line with Windows line ends leaves it.
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return text;
}

// A topics word: lowercase letters, digits and '-', joined by ','.
bool IsTopicsWord(std::string_view word) {
    // A ',' at the end is allowed, unlike one in front: TakeTopics takes it as the sign that
    // another topic follows.
    if (word.empty() || word.front() == ',') return false;
    return std::all_of(word.begin(), word.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || IsDigit(c) || c == '-' || c == ',';
    });
}

// Takes the topics off the front of `message` ("wireless,info ", "wireless, info ",
// "wireless,debug "); returns its first topic, or empty when the message begins with none.
std::string_view TakeTopics(std::string_view& message) {
    // Works on a copy, so `message` stays untouched whenever an empty view is returned.
    std::string_view rest = message;
    std::size_t end = rest.find(' ');
    if (end == npos) return {};
    std::string_view word = rest.substr(0, end);
    // A comma is required, or the first word of any lowercase text would be taken for a topic.
    if (!IsTopicsWord(word) || word.find(',') == npos) return {};
    rest.remove_prefix(end + 1);
    // WinBox's copy writes a space after each comma.
    while (word.back() == ',') {
        // For "wireless, info AA:..." the word "wireless," leads on to "info", which has no comma
        // and ends the loop. IsTopicsWord refuses an empty word, so back() always has a byte to
        // look at.
        end = rest.find(' ');
        const std::string_view next = rest.substr(0, end);
        if (!IsTopicsWord(next)) return {};
        word = next;
        rest.remove_prefix(end == npos ? rest.size() : end + 1);
    }
    // Taken before `message` is moved on, as the topic lies in the part being removed.
    const std::string_view first = message.substr(0, message.find(','));
    message = rest;
    return first;
}

// The events' verbs after "MAC@interface", and the verbs that are none.
struct Verb {
    std::string_view text;
    // nullopt marks a verb that is no event. It is still searched for, so that a line with
    // "reconnecting" is settled there and not by an event verb later in it.
    std::optional<ClientVerb> verb;
};
// The ':' forms match one byte before the plain ones, so in "wlan1: connected" the colon stays out
// of the interface name. The array's size must equal the number of rows: a spare row would have an
// empty text, on which ReadClientLine calls back().
constexpr std::array<Verb, 15> kVerbs{{
    {": connected", ClientVerb::Connect},
    {" connected", ClientVerb::Connect},
    {": disconnected", ClientVerb::Disconnect},
    {" disconnected", ClientVerb::Disconnect},
    {" roamed to ", ClientVerb::Roamed},
    {": associated", std::nullopt},
    {" associated", std::nullopt},
    {": disassociated", std::nullopt},
    {" disassociated", std::nullopt},
    {": reconnecting", std::nullopt},
    {" reconnecting", std::nullopt},
    {": reassociating", std::nullopt},
    {" reassociating", std::nullopt},
    {": reauthenticating", std::nullopt},
    {" reauthenticating", std::nullopt},
}};

// A verb ends at the end of the line, a ',' or a space ("connected to" is CAPsMAN's own line).
bool VerbEndsAt(std::string_view text, std::size_t at) {
    return at == text.size() || text[at] == ',' || text[at] == ' ';
}

// Reads "signal strength -67" as -67. A figure without '-' or with more than four digits gives
// nullopt; whatever follows the digits is ignored.
std::optional<int> SignalIn(std::string_view text) {
    constexpr std::string_view kSignal = "signal strength ";
    const std::size_t at = text.find(kSignal);
    if (at == npos) return std::nullopt;
    std::string_view figure = text.substr(at + kSignal.size());
    if (figure.empty() || figure.front() != '-') return std::nullopt;
    figure.remove_prefix(1);
    int value = 0;
    std::size_t digits = 0;
    while (digits < figure.size() && IsDigit(figure[digits]) && digits < 4) {
        value = value * 10 + (figure[digits] - '0');
        ++digits;
    }
    if (digits == 0 || (digits < figure.size() && IsDigit(figure[digits]))) return std::nullopt;
    return -value;
}

// The band word at the start of `name`, with its length; 0 when none.
struct BandWord {
    std::string_view text;
    RadioBand band;
};
// A mark must stand beside the word, so "2.4G" does not match the front of "2.4GHz-Hall".
constexpr std::array<BandWord, 8> kBandWords{{
    {"2.4GHz", RadioBand::Band2_4GHz},
    {"2.4G", RadioBand::Band2_4GHz},
    {"2GHz", RadioBand::Band2_4GHz},
    {"5GHz", RadioBand::Band5GHz},
    {"6GHz", RadioBand::Band6GHz},
    {"2G", RadioBand::Band2_4GHz},
    {"5G", RadioBand::Band5GHz},
    {"6G", RadioBand::Band6GHz},
}};

bool IsNameMark(char c) { return c == '-' || c == '_' || c == ' '; }

// Cuts from the last '(' when the name ends in ')': "cAP-Hall (Guest)" becomes "cAP-Hall". A name
// that is nothing but "(Guest)" stays whole.
std::string_view LessSsid(std::string_view name) {
    if (!name.empty() && name.back() == ')') {
        const std::size_t open = name.rfind('(');
        if (open != npos && open > 0) return TrimSpaces(name.substr(0, open));
    }
    return name;
}

struct BandCut {
    std::string_view rest;
    RadioBand band = RadioBand::Unknown;
};

// The name less a band word at its start or end beside a mark; Unknown when it has none.
BandCut CutBand(std::string_view name) {
    // Starts are tried before ends and one word is cut at most: "2G-Hall-5G" gives "Hall-5G" and
    // the 2.4 GHz band.
    for (const BandWord& w : kBandWords) {
        // The length test leaves at least one byte beyond the mark and keeps the index of the mark
        // in range.
        if (name.size() > w.text.size() + 1 && StartsWithNoCase(name, w.text) &&
            IsNameMark(name[w.text.size()])) {
            return {TrimSpaces(name.substr(w.text.size() + 1)), w.band};
        }
    }
    for (const BandWord& w : kBandWords) {
        if (name.size() > w.text.size() + 1) {
            // For "cAP-Hall-5G", 11 bytes, `at` is 9; the mark is at 8 and the first 8 bytes
            // remain.
            const std::size_t at = name.size() - w.text.size();
            if (StartsWithNoCase(name.substr(at), w.text) && IsNameMark(name[at - 1])) {
                return {TrimSpaces(name.substr(0, at - 1)), w.band};
            }
        }
    }
    return {name, RadioBand::Unknown};
}

}  // namespace

int CauseOfReason(std::string_view reason) {
    int found = -1;
    for (std::size_t r = 0; r < kReasonPhrases.size(); ++r) {
        // No break here: a later row overwrites an earlier one, which is how the highest matching
        // row wins.
        if (reason.find(kReasonPhrases[r].phrase) != npos) found = static_cast<int>(r);
    }
    return found;
}

bool LooksLikeMac(std::string_view word) {
    // Six pairs and five marks make 17; checked first, so that word[2] exists.
    if (word.size() != 17) return false;
    const char mark = word[2];
    if (mark != ':' && mark != '-') return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        // The marks sit at 2, 5, 8, 11 and 14, where i % 3 is 2, and each must equal the first.
        if (i % 3 == 2 ? word[i] != mark : !IsHex(word[i])) return false;
    }
    return true;
}

std::optional<ClientLine> ReadClientLine(std::string_view message) {
    message = TrimSpaces(message);
    // Also shortens `message`, so the positions below count from behind the topics.
    const std::string_view topic = TakeTopics(message);
    // RouterOS 6's wireless package and RouterOS 7's wifi package; a message without topics
    // (bsd-syslog on, or a copied message) is read by its verbs alone.
    if (!topic.empty() && topic != "wireless" && topic != "wifi") return std::nullopt;

    const std::size_t at = message.find('@');
    if (at == npos) return std::nullopt;
    // The MAC is the word that touches the '@', so a logging prefix such as "mikrotik2: " falls
    // away.
    const std::size_t wordStart = message.rfind(' ', at);
    ClientLine line;
    line.mac = message.substr(wordStart == npos ? 0 : wordStart + 1,
                              at - (wordStart == npos ? 0 : wordStart + 1));
    if (!LooksLikeMac(line.mac)) return std::nullopt;

    // The place of the earliest verb so far. Going by place and not by the table's order lets an
    // interface name contain spaces.
    std::size_t verbAt = npos;
    const Verb* verb = nullptr;
    for (const Verb& v : kVerbs) {
        std::size_t from = at + 1;
        while (true) {
            const std::size_t found = message.find(v.text, from);
            // A hit at or behind the best one can't improve on it, so the search for this verb
            // ends.
            if (found == npos || found >= verbAt) break;
            const std::size_t end = found + v.text.size();
            // A verb text with its own space at the end, " roamed to ", needs no further check of
            // where it ends.
            if (v.text.back() == ' ' || VerbEndsAt(message, end)) {
                verbAt = found;
                verb = &v;
                break;
            }
            // The hit was only the front of a longer word; a whole one may still follow.
            from = found + 1;
        }
    }
    // Three refusals: no verb found, a verb that is no event, and no interface name between '@'
    // and verb.
    if (verb == nullptr || !verb->verb || verbAt == at + 1) return std::nullopt;
    line.verb = *verb->verb;
    line.interface = message.substr(at + 1, verbAt - at - 1);
    std::string_view rest = message.substr(verbAt + verb->text.size());

    if (line.verb == ClientVerb::Roamed) {
        // The target ends at the first ',' or, without one, at the end of the line. It must be a
        // MAC, '@' and a name that isn't empty, or the whole line is refused.
        const std::size_t comma = rest.find(',');
        const std::string_view target = TrimSpaces(rest.substr(0, comma));
        const std::size_t targetAt = target.find('@');
        if (targetAt == npos || !LooksLikeMac(target.substr(0, targetAt)) ||
            targetAt + 1 == target.size()) {
            return std::nullopt;
        }
        line.targetMac = target.substr(0, targetAt);
        line.targetInterface = target.substr(targetAt + 1);
        // What remains for SignalIn starts behind the target, so the target's name can't be read
        // as a signal.
        rest = comma == npos ? std::string_view{} : rest.substr(comma);
    } else if (line.verb == ClientVerb::Disconnect && rest.starts_with(", ")) {
        std::string_view reason = rest.substr(2);
        // The reason runs up to the signal and not to the next ',', so it may hold commas itself:
        // ", connection lost, signal strength -88" gives "connection lost" and, further down, -88.
        const std::size_t signal = reason.find(", signal strength");
        line.reason = TrimSpaces(reason.substr(0, signal));
        line.cause = CauseOfReason(line.reason);
    }
    line.signal = SignalIn(rest);
    return line;
}

bool IsPlainRadioName(std::string_view interface) {
    // "wl" does not cover "wlan1", because the digit must follow the stem at once; hence a stem
    // for each form.
    for (const std::string_view stem : {"wlan", "wifi", "wl"}) {
        if (interface.size() > stem.size() && StartsWithNoCase(interface, stem) &&
            IsDigit(interface[stem.size()])) {
            return true;
        }
    }
    return false;
}

std::string_view PointOfInterface(std::string_view interface) {
    // The "(SSID)" goes first, or the band word in "cAP-Hall-5G (Guest)" would not be at the end
    // and CutBand would miss it.
    const std::string_view name = LessSsid(TrimSpaces(interface));
    const BandCut cut = CutBand(name);
    return cut.rest.empty() ? name : cut.rest;
}

std::string_view PointOfRadio(std::string_view host, std::string_view interface) {
    if (TrimSpaces(interface).empty() || IsPlainRadioName(interface)) return host;
    return PointOfInterface(interface);
}

RadioBand BandOfInterface(std::string_view interface) {
    // The same steps in the same order as PointOfInterface; a change to one needs the same change
    // in the other.
    return CutBand(LessSsid(TrimSpaces(interface))).band;
}

std::string_view BandName(RadioBand band) {
    switch (band) {
        case RadioBand::Band2_4GHz:
            return "2.4";
        case RadioBand::Band5GHz:
            return "5";
        case RadioBand::Band6GHz:
            return "6";
        case RadioBand::Unknown:
            break;
    }
    return {};
}

// Stops at the first bad line and returns the rules read before it together with the error, so
// callers have to look at `error`. The rules own copies of their texts and don't depend on `text`.
PointsFile ReadPointsFile(std::string_view text) {
    PointsFile file;
    int number = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view raw = text.substr(0, end);
        text.remove_prefix(end == npos ? text.size() : end + 1);
        // Counted before blank lines and comments are skipped, so the number in an error is the
        // line's place in the file.
        ++number;
        const std::string_view line = TrimSpaces(raw);
        if (line.empty() || line.front() == '#') continue;
        // The first '=' divides the line: "a = b=c" gives the pattern "a" and the point "b=c".
        const std::size_t eq = line.find('=');
        const std::string_view left = eq == npos ? line : TrimSpaces(line.substr(0, eq));
        const std::string_view right =
            eq == npos ? std::string_view{} : TrimSpaces(line.substr(eq + 1));
        if (eq == npos) {
            file.error = PointsFileError{number, "no \"=\" between a name and its point"};
        } else if (left.empty()) {
            file.error = PointsFileError{number, "no interface or host before \"=\""};
        } else if (right.empty()) {
            file.error = PointsFileError{number, "no point name after \"=\""};
        }
        if (file.error) return file;
        file.rules.push_back({std::string(left), std::string(right)});
    }
    return file;
}

bool MatchesPattern(std::string_view pattern, std::string_view name) {
    // Greedy with one backtrack point, the last '*' seen: linear enough for names.
    std::size_t p = 0, n = 0, star = npos, mark = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            // The '*' first stands for nothing; its place and the name's position are kept for
            // another try.
            star = p++;
            mark = n;
        } else if (p < pattern.size() && pattern[p] == name[n]) {
            ++p;
            ++n;
        } else if (star != npos) {
            // On a mismatch the last '*' takes one byte more and matching resumes behind it. With
            // "cAP*5G" on "cAP-5-5G" the first '5' is followed by '-', so the '*' grows from "-"
            // to "-5-" before "5G" fits.
            p = star + 1;
            n = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    // The name is used up here; a pattern with more than '*'s left over does not match.
    return p == pattern.size();
}

std::optional<std::string_view> MapPoint(std::span<const PointRule> rules, std::string_view host,
                                         std::string_view interface) {
    // The order of the rules decides, not interface before host: an early rule that fits the host
    // beats a later one that fits the interface. An empty name is never tried, so a lone '*' needs
    // at least one of the two names to apply.
    for (const PointRule& rule : rules) {
        if ((!interface.empty() && MatchesPattern(rule.pattern, interface)) ||
            (!host.empty() && MatchesPattern(rule.pattern, host))) {
            return std::string_view(rule.point);
        }
    }
    return std::nullopt;
}

}  // namespace vestrel::report
