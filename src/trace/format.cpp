#include "trace/format.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <stdexcept>

namespace vpdiag::trace {

namespace {

// An echo later than this is shown with its delay (as the status line
// counts late echoes).
constexpr std::int64_t kLateEchoUs = 5000;

// Indexed by the numeric value of Role in both directions, so the order must follow that enum.
constexpr const char* kRoleWords[] = {"none", "len", "ctr", "title", "data", "end", "sync"};

// The word of each kind in the "what" column; the direction comes with it.
struct KindText {
    // "T" and "U" stand for tester and unit, the arrow for written or received; "--" marks an
    // event that is not a byte on the line.
    const char* dir;
    const char* what;
};
// Indexed by the numeric value of Kind, so a row out of place would mislabel lines and misread
// them too. ParseLine takes the first row that matches, which is why "U< byte" is found as
// kUnitByte before kCounter.
constexpr std::array<KindText, kKindCount> kKindTexts = {{
    {"T>", "byte"},        // kTesterByte ("cpl" when it answers a unit byte)
    {"T<", "echo"},        // kEcho
    {"--", "noecho"},      // kNoEcho
    {"U<", "byte"},        // kUnitByte
    {"U<", "byte"},        // kCounter (role ctr)
    {"--", "noctr"},       // kNoCounter
    {"U<", "cpl"},         // kComplement
    {"--", "nocpl"},       // kNoComplement
    {"--", "break-on"},    // kBreakOn
    {"--", "break-off"},   // kBreakOff
    {"--", "purge"},       // kPurge
    {"--", "stall"},       // kStall
    {"--", "no-sync"},     // kNoSync
    {"--", "linked"},      // kLinked
    {"--", "port-open"},   // kPortOpen
    {"--", "port-close"},  // kPortClose
    {"--", "dropped"},     // kDropped
}};

// Two digits and the terminating zero fill the three chars exactly.
std::string Hex(std::uint8_t b) {
    char buf[3];
    std::snprintf(buf, sizeof buf, "%02X", b);
    return buf;
}

// Seconds and six digits of microseconds, padded to a fixed width: 1234567 becomes "1.234567"
// after ten blanks. Times before the start are shown as zero.
std::string Time(std::int64_t us) {
    if (us < 0) us = 0;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%11lld.%06lld", static_cast<long long>(us / 1000000),
                  static_cast<long long>(us % 1000000));
    return buf;
}

// Decides whether the byte column holds hex or "--", and on reading whether that column is parsed
// at all. A new kind that carries a byte must be added here, or its value is lost in the text.
bool HasByte(Kind k) {
    switch (k) {
        case Kind::kTesterByte:
        case Kind::kEcho:
        case Kind::kUnitByte:
        case Kind::kCounter:
        case Kind::kComplement:
        case Kind::kStall:
            return true;
        default:
            return false;
    }
}

// A negative `pos` is shown as "-". A longer word such as "port-close" pushes the later columns to
// the right, which does no harm to the parser, as it splits at blanks.
std::string Columns(const Record& r, const char* dir, const char* what, int pos,
                    const std::string& details) {
    char buf[96];
    // Appended, not "@" + to_string(): mingw-w64's GCC 12 warns falsely
    // (-Wrestrict) on that operator+ once it is inlined.
    std::string posText = pos >= 0 ? "@" : "-";
    if (pos >= 0) posText += std::to_string(pos);
    // "-" stands for a role that does not apply; a byte whose role is kNone is shown as "none"
    // instead.
    const char* role =
        r.role == Role::kNone && !HasByte(r.kind) ? "-" : kRoleWords[static_cast<int>(r.role)];
    std::snprintf(buf, sizeof buf, "%s %s %s %-6s %-5s %-4s", Time(r.us).c_str(), dir,
                  HasByte(r.kind) ? Hex(r.byte).c_str() : "--", what, role, posText.c_str());
    std::string line = buf;
    if (!details.empty()) line += " " + details;
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line;
}

}  // namespace

// ParseText requires the first of these lines; the others begin with '#' and are skipped as
// comments. An empty port is written as "-" to keep the line's shape.
std::string Header(std::string_view startedUtc, std::string_view port) {
    std::string h = "# vpdiag trace " + std::to_string(kFormatVersion) + "\n";
    h += "# started ";
    h += startedUtc;
    h += " port ";
    h += port.empty() ? std::string_view("-") : port;
    h += "\n# time dir byte what role pos details\n";
    return h;
}

Formatter::Formatter(std::chrono::milliseconds noSyncAfter)
    : noSyncAfterUs_(std::chrono::duration_cast<std::chrono::microseconds>(noSyncAfter).count()) {}

// The line carries the time the wait ran out, not the time it was noticed: a release at 1000000 us
// with a limit of 3000 ms gives 4000000, even if the next record comes at 9000000.
void Formatter::NoSyncDue(std::int64_t nowUs, std::vector<Line>& out) {
    if (!wakeUs_ || nowUs - *wakeUs_ < noSyncAfterUs_) return;
    Record r;
    r.kind = Kind::kNoSync;
    r.us = *wakeUs_ + noSyncAfterUs_;
    // Must be cleared before Format, which calls back into this method with a time exactly at the
    // limit and would otherwise recurse without end.
    wakeUs_.reset();
    Format(r, out);
}

void Formatter::Tick(std::int64_t nowUs, std::vector<Line>& out) { NoSyncDue(nowUs, out); }

void Formatter::Format(const Record& r, std::vector<Line>& out) {
    // Comes before the record's own line to keep the lines in time order, and before kLinked
    // clears the wait, so that a link at or past the limit still gets the mark.
    NoSyncDue(r.us, out);
    const KindText& kt = kKindTexts[static_cast<int>(r.kind)];
    const char* what = kt.what;
    std::string details;
    auto add = [&](const std::string& word) {
        if (!details.empty()) details += ' ';
        details += word;
    };
    int pos = -1;
    // For a length byte 0F that opens the unit's third block, the text after the time is " == 0F
    // block  unit  #3 len=15". The "==" in the second column is what ParseLine skips it by.
    auto blockLine = [&](const char* side, unsigned number) {
        Line l;
        l.record = r;
        l.blockStart = true;
        char buf[64];
        std::snprintf(buf, sizeof buf, " == %s block  %-5s #%u", Hex(r.byte).c_str(), side, number);
        l.text = Time(r.us) + buf + " len=" + std::to_string(r.byte);
        out.push_back(std::move(l));
    };

    // A late echo, complement or counter: its place is the one it was owed
    // for, long past; it moves no position.
    if (r.flags & kLate) {
        add("!late");
        Line l;
        l.record = r;
        l.text = Columns(r, kt.dir, what, -1, details);
        out.push_back(std::move(l));
        return;
    }
    switch (r.kind) {
        case Kind::kTesterByte:
            // An answer takes the position of the unit byte it complements and leaves the tester's
            // own count alone.
            if (r.flags & kAnswer) {
                what = "cpl";
                pos = unitPos_;
            } else if (r.role == Role::kLength) {
                // The length byte is position 0 of its block; later bytes count up from there
                // until the end byte.
                blockLine("tester", ++testerBlocks_);
                pos = testerPos_ = 0;
            } else if (r.role != Role::kSync && r.role != Role::kNone && testerPos_ >= 0) {
                pos = ++testerPos_;
            }
            if (!(r.flags & kAnswer) && r.role == Role::kCounter) testerCounter_ = r.byte;
            // Cleared after `pos` was taken, so the end byte still shows its position while bytes
            // after it show none.
            if (!(r.flags & kAnswer) && r.role == Role::kEnd) testerPos_ = -1;
            // Kept for the echo and complement that follow: they are shown at this position, and
            // their delay is measured from this time.
            writePos_ = pos;
            writeUs_ = r.us;
            break;
        case Kind::kEcho:
        case Kind::kNoEcho:
            pos = writePos_;
            // Added first so that it stands before the marks; a matching echo clears it again, and
            // ParseLine then takes the byte itself as the expected one.
            add("want=" + Hex(r.expected));
            if (r.kind == Kind::kNoEcho)
                add("!echo-missing");
            else if (r.byte != r.expected)
                add("!echo-mismatch");
            else
                details.clear();
            // An echo held back (a USB adapter's latency timer) says how long.
            if (r.kind == Kind::kEcho && r.us - writeUs_ > kLateEchoUs)
                add("dt=" + std::to_string(r.us - writeUs_) + "us");
            break;
        case Kind::kComplement:
        case Kind::kNoComplement:
            pos = writePos_;
            if (r.kind == Kind::kNoComplement) {
                add("want=" + Hex(r.expected) + " !cpl-missing");
            } else {
                if (r.byte == r.expected)
                    add("ok");
                else
                    add("want=" + Hex(r.expected) + " !cpl-wrong");
                // Unlike an echo, a complement shows its delay however short it is.
                add("dt=" + std::to_string(r.us - writeUs_) + "us");
            }
            break;
        case Kind::kUnitByte:
            // Neither kind of byte belongs to the block's sequence, so unitPos_ stays put and the
            // bytes after it keep their right positions.
            if (r.flags & (kExtra | kSwallowed)) {
                add(r.flags & kExtra ? "!extra" : "!swallowed");
            } else if (r.role == Role::kLength) {
                blockLine("unit", ++unitBlocks_);
                pos = unitPos_ = 0;
            } else if (r.role != Role::kSync && r.role != Role::kNone && unitPos_ >= 0) {
                pos = ++unitPos_;
                if (r.role == Role::kEnd) unitPos_ = -1;
            }
            break;
        case Kind::kCounter:
        case Kind::kNoCounter:
            // A missing counter takes up its place as well, or the rest of the block would be
            // numbered one too low.
            if (unitPos_ >= 0) pos = ++unitPos_;
            if (r.kind == Kind::kNoCounter) {
                // The cast makes the step wrap: after a tester counter of FF the unit is expected
                // to send 00. Without it the sum would be 256, which no byte equals.
                add("assumed=" + Hex(r.expected) + " !counter-missing");
            } else if (testerCounter_ && r.byte != static_cast<std::uint8_t>(*testerCounter_ + 1)) {
                add("tester-ctr=" + Hex(*testerCounter_) + " !counter-step");
            }
            break;
        // Starts the wait that NoSyncDue checks; a further release restarts it.
        case Kind::kBreakOff:
            wakeUs_ = r.us;
            break;
        case Kind::kLinked:
            wakeUs_.reset();
            // Dialogues are numbered through the Formatter's whole life, while block numbers,
            // positions and the tester's counter start afresh with each link.
            add("dialogue=#" + std::to_string(++dialogue_));
            unitBlocks_ = testerBlocks_ = 0;
            unitPos_ = testerPos_ = -1;
            testerCounter_.reset();
            break;
        case Kind::kStall:
            add("!stall");
            break;
        case Kind::kNoSync:
            add("after=" + std::to_string(noSyncAfterUs_ / 1000) + "ms !no-sync");
            break;
        case Kind::kDropped:
            add("n=" + std::to_string(r.count) + " !dropped");
            break;
        default:
            break;
    }
    if (r.flags & kSwallowed) pos = -1;
    Line l;
    l.record = r;
    l.text = Columns(r, kt.dir, what, pos, details);
    out.push_back(std::move(l));
}

namespace {

// Exactly two digits: "0F" gives 15, while "F" and "0FF" throw. The length check also keeps the
// value within a byte before the cast.
std::uint8_t ParseHex(std::string_view s) {
    unsigned v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v, 16);
    if (ec != std::errc() || p != s.data() + s.size() || s.size() != 2)
        throw std::invalid_argument("bad byte '" + std::string(s) + "'");
    return static_cast<std::uint8_t>(v);
}

// The words are views into `line` and live only as long as its text. Counting '\r' as a blank lets
// files with CRLF line ends be read.
std::vector<std::string_view> Words(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
        std::size_t j = i;
        while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '\r') ++j;
        if (j > i) words.push_back(line.substr(i, j - i));
        i = j;
    }
    return words;
}

// Six digits after the dot are required, so the fraction is microseconds without scaling:
// "1.234567" gives 1234567.
std::int64_t ParseTime(std::string_view s) {
    const std::size_t dot = s.find('.');
    if (dot == std::string_view::npos || s.size() - dot - 1 != 6)
        throw std::invalid_argument("bad time '" + std::string(s) + "'");
    long long whole = 0, frac = 0;
    auto r1 = std::from_chars(s.data(), s.data() + dot, whole);
    auto r2 = std::from_chars(s.data() + dot + 1, s.data() + s.size(), frac);
    // Checking the end pointers refuses trailing characters, and the bound on `whole` keeps the
    // multiplication below far from overflow.
    if (r1.ec != std::errc() || r1.ptr != s.data() + dot || r2.ec != std::errc() ||
        r2.ptr != s.data() + s.size() || whole < 0 || whole > kMaxTraceSeconds || frac < 0)
        throw std::invalid_argument("bad time '" + std::string(s) + "'");
    return whole * 1000000 + frac;
}

}  // namespace

// Blank lines give nullopt too. The pos column must be present but is not read, because a
// Formatter works positions out anew from the records.
std::optional<Record> ParseLine(std::string_view line) {
    const std::vector<std::string_view> w = Words(line);
    if (w.empty() || w[0].front() == '#') return std::nullopt;
    if (w.size() < 6) throw std::invalid_argument("too few columns");
    if (w[1] == "==") return std::nullopt;  // a block line: derived from the length byte
    Record r;
    r.us = ParseTime(w[0]);
    const std::string_view dir = w[1], what = w[3];
    bool found = false;
    for (int k = 0; k < kKindCount && !found; ++k) {
        const KindText& kt = kKindTexts[k];
        // Row 0 is kTesterByte, which has a second word, "cpl", for an answer; the kAnswer flag
        // set below keeps the two apart.
        const bool match = dir == kt.dir && (what == kt.what || (k == 0 && what == "cpl"));
        if (!match) continue;
        r.kind = static_cast<Kind>(k);
        found = true;
    }
    if (!found)
        throw std::invalid_argument("unknown event '" + std::string(dir) + " " + std::string(what) +
                                    "'");
    if (r.kind == Kind::kTesterByte && what == "cpl") r.flags |= kAnswer;
    if (w[4] != "-") {
        bool known = false;
        for (int i = 0; i < 7; ++i)
            if (w[4] == kRoleWords[i]) {
                r.role = static_cast<Role>(i);
                known = true;
            }
        if (!known) throw std::invalid_argument("unknown role '" + std::string(w[4]) + "'");
    }
    // kUnitByte and kCounter share their words; the role tells them apart.
    if (r.kind == Kind::kUnitByte && r.role == Role::kCounter) r.kind = Kind::kCounter;
    if (HasByte(r.kind)) r.byte = ParseHex(w[2]);
    bool wantGiven = false;
    // Words not listed here, such as "ok", "dt=" or "!echo-missing", are passed over: the
    // Formatter derives them from the record.
    for (std::size_t i = 6; i < w.size(); ++i) {
        const std::string_view d = w[i];
        if (d.starts_with("want=") || d.starts_with("assumed=")) {
            r.expected = ParseHex(d.substr(d.find('=') + 1));
            wantGiven = true;
        } else if (d.starts_with("n=")) {
            unsigned long n = 0;
            std::from_chars(d.data() + 2, d.data() + d.size(), n);
            r.count = static_cast<std::uint32_t>(n);
        } else if (d == "!extra") {
            r.flags |= kExtra;
        } else if (d == "!swallowed") {
            r.flags |= kSwallowed;
        } else if (d == "!late") {
            r.flags |= kLate;
        }
    }
    // An echo or a complement shown without "want=" was the byte expected.
    if (!wantGiven && (r.kind == Kind::kEcho || r.kind == Kind::kComplement)) r.expected = r.byte;
    return r;
}

// A last line without a newline is still read. Line numbers in errors start at 1 and count
// comments, so they match what an editor shows.
ParsedTrace ParseText(std::string_view text) {
    ParsedTrace t;
    std::size_t lineNo = 0, start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(start, end - start);
        start = end + 1;
        ++lineNo;
        if (lineNo == 1) {
            const std::string_view magic = "# vpdiag trace ";
            if (!line.starts_with(magic)) throw std::runtime_error("not a vpdiag trace");
            // atoi stops at the first character that is not a digit, so a '\r' after the number
            // does no harm; no number at all gives 0, which is refused as an unsupported version.
            t.version = std::atoi(std::string(line.substr(magic.size())).c_str());
            if (t.version != kFormatVersion)
                throw std::runtime_error("trace format " + std::to_string(t.version) +
                                         " is not supported");
            continue;
        }
        try {
            if (auto r = ParseLine(line)) t.records.push_back(*r);
        } catch (const std::invalid_argument& e) {
            // Rethrown as runtime_error, the type ParseFile catches to put the path in front.
            throw std::runtime_error("line " + std::to_string(lineNo) + ": " + e.what());
        }
    }
    // Text without a single line never reaches the check of the first line, so it is refused here.
    if (lineNo == 0) throw std::runtime_error("not a vpdiag trace");
    return t;
}

}  // namespace vpdiag::trace
