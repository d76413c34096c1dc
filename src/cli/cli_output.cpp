/*
 * Turns a command's result into what the user and other programs get: plain text, JSON, an exit
 * code, and the Reading used for reports and the history. MakeFaultAnswer builds the fault rows
 * that the later steps share; where a clear was followed by a second answer, that answer decides
 * the exit code and the Reading's faults. Text from the unit goes through EscapedText or
 * JsonString on its way out, so stray bytes cannot break a line or the JSON.
 */
#include "cli/cli_output.h"

#include "reading/report.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>

namespace vpdiag::cli {

// Merges the records held, with their counts, and the codes shown into rows through FaultRows,
// then gives each row its description. The answer's time is not set here.
FaultAnswer MakeFaultAnswer(const FaultRecords& records, CatalogueLanguage language,
                            const ReportTexts& texts) {
    FaultAnswer answer;
    answer.noneFound = records.noneFound;
    std::vector<FaultRecord> held;
    for (const ShownFault& r : records.held) held.push_back({r.code, r.count});
    std::vector<std::uint8_t> buttons;
    for (const ShownFault& r : records.shown) buttons.push_back(r.code);
    // The reading's one rule: one row per code, every record the unit holds.
    answer.faults = FaultRows(held, buttons);
    for (Fault& f : answer.faults) {
        f.description = FaultCatalogueText(f.code, language);
        // A code the catalogue does not know still gets a text, so the row does not print without
        // a description.
        if (f.description.empty()) f.description = UnknownFaultText(f.code, texts);
    }
    return answer;
}

// Picks the one line that fits behind a code in the text output. For "12\n\nMeaning:\n- Sensor
// open", the heading is the third line and the result is "Sensor open".
std::string DescriptionFirstLine(const std::string& entry) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // With <=, an empty entry still yields one empty line, and a final newline yields an empty
    // last line.
    while (start <= entry.size()) {
        const std::size_t end = entry.find('\n', start);
        lines.push_back(
            entry.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    // An entry reads: the code's line, an empty line, the heading of the
    // description ("...:"), then the description itself.
    for (std::size_t i = 1; i < lines.size(); ++i) {
        // The search starts at the second line, so a colon ending the code's own line is not taken
        // for a heading.
        const std::string& heading = lines[i];
        if (heading.empty() || heading.back() != ':') continue;
        for (std::size_t j = i + 1; j < lines.size() && !lines[j].empty(); ++j) {
            std::string text = lines[j];
            while (!text.empty() && text.back() == ' ') text.pop_back();
            if (text.rfind("- ", 0) == 0) text.erase(0, 2);  // the first item of a list
            if (!text.empty()) return text;
        }
        // Just the first heading counts; if no text follows it, the entry's first line is returned
        // below.
        break;
    }
    return lines.empty() ? std::string() : lines.front();
}

int ExitCodeFor(const Result& result) {
    // The answer after a clear replaces the first one: three faults read and none left afterwards
    // give 0. With no fault answer at all the code is 0 as well.
    const std::optional<FaultAnswer>& last = result.afterClear ? result.afterClear : result.faults;
    return last && !last->faults.empty() ? 1 : 0;
}

namespace {

// The length of the well-formed UTF-8 sequence at `at`, or of its longest
// start that could still have been one (then at least 1) with `valid` false.
std::size_t Utf8Sequence(const std::string& s, std::size_t at, bool* valid) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char lead = byte(at);
    *valid = true;
    if (lead < 0x80) return 1;
    std::size_t need = 0;
    unsigned char low = 0x80, high = 0xBF;  // the second byte's range
    // C0 and C1 are left out because they could start nothing but overlong forms; they fall to the
    // invalid branch, as do stray continuation bytes.
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 2;
        if (lead == 0xE0) low = 0xA0;   // overlong
        if (lead == 0xED) high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 3;
        if (lead == 0xF0) low = 0x90;   // overlong
        if (lead == 0xF4) high = 0x8F;  // past U+10FFFF
    } else {
        *valid = false;
        return 1;
    }
    for (std::size_t k = 1; k <= need; ++k) {
        // The size is tested first, so a sequence cut off by the end of the string is not read
        // past it.
        const bool inRange = at + k < s.size() && byte(at + k) >= (k == 1 ? low : 0x80) &&
                             byte(at + k) <= (k == 1 ? high : 0xBF);
        if (!inRange) {
            *valid = false;
            // The offending byte is not counted, so it gets examined on its own: E2 82 41 returns
            // 2, and the 41 survives as "A".
            return k;
        }
    }
    return need + 1;
}

void AppendFaultLines(std::string& out, const FaultAnswer& answer, const OutputTexts& texts) {
    for (const Fault& f : answer.faults) {
        char head[32];
        // The count is padded to three places so that the descriptions line up.
        std::snprintf(head, sizeof head, "%s  %3d  ", FaultCodeText(f.code).c_str(), f.count);
        out += head + DescriptionFirstLine(f.description) + "\n";
    }
    // "Errors not found" only when the unit holds no record at all: a unit
    // whose first record is empty may hold one further on.
    if (answer.faults.empty() && answer.noneFound) out += texts.noneFound + "\n";
}

// Writes the array as the value of a top-level member, hence the fixed indents. It ends without
// comma or newline; ResultJson adds them.
void AppendFaultsJson(std::string& out, const FaultAnswer& answer) {
    if (answer.faults.empty()) {
        out += "[]";
        return;
    }
    out += "[\n";
    for (std::size_t i = 0; i < answer.faults.size(); ++i) {
        const Fault& f = answer.faults[i];
        out += "    {\"code\": " + std::to_string(f.code) +
               ", \"count\": " + std::to_string(f.count) +
               ", \"description\": " + JsonString(f.description) + "}";
        out += i + 1 < answer.faults.size() ? ",\n" : "\n";
    }
    out += "  ]";
}

}  // namespace

std::string ResultText(const Result& r, const OutputTexts& texts) {
    std::string out;
    // The fields are reached through pointers to members of Reading, so the result is converted
    // first. The tool version stays empty because it is not printed.
    const Reading reading = ToReading(r, {});
    for (std::size_t i = 0; i < kIdentFields.size(); ++i)
        out += texts.identCaptions[i] + ": " + EscapedText(reading.*kIdentFields[i].member) + "\n";
    if (r.faults) AppendFaultLines(out, *r.faults, texts);
    // The first answer's faults stay above this as the record of what was cleared. A clear without
    // a second answer adds no line.
    if (r.clearedAt) {
        if (r.afterClear && r.afterClear->faults.empty()) {
            out += texts.clearedNone + "\n";
        } else if (r.afterClear) {
            out += texts.clearedAgain + "\n";
            AppendFaultLines(out, *r.afterClear, texts);
        }
    }
    return out;
}

std::string ResultJson(const Result& r) {
    std::string out = "{\n";
    out += "  \"original_number\": " + JsonString(r.originalNumber) + ",\n";
    out += "  \"serial_number\": " + JsonString(r.serialNumber) + ",\n";
    out += "  \"id_number\": " + JsonString(r.idNumber) + ",\n";
    out += "  \"bosch_number\": " + JsonString(r.boschNumber) + ",\n";
    out += "  \"faults\": ";
    // null means the faults were not read, [] that they were read and no row came out.
    if (r.faults)
        AppendFaultsJson(out, *r.faults);
    else
        out += "null";
    out += ",\n";
    if (r.clearedAt) {
        // Confirmed takes a second answer without faults. Otherwise "cleared" is false, and
        // "faults_after_clear" tells why: null for no second answer, a list for faults still
        // there.
        const bool confirmed = r.afterClear && r.afterClear->faults.empty();
        out += std::string("  \"cleared\": ") + (confirmed ? "true" : "false") + ",\n";
        out += "  \"faults_after_clear\": ";
        if (r.afterClear)
            AppendFaultsJson(out, *r.afterClear);
        else
            out += "null";
        out += ",\n";
    }
    out += "  \"port\": " + JsonString(r.port) + ",\n";
    out += "  \"started\": " + JsonString(IsoTime(r.started)) + ",\n";
    out += "  \"finished\": " + JsonString(IsoTime(r.finished)) + "\n";
    out += "}\n";
    return out;
}

// The faults are those of the last answer, so after a clear the first list is not in the Reading;
// RecordInHistory puts each answer's own faults back for its event.
Reading ToReading(const Result& r, const std::string& toolVersion) {
    Reading reading;
    reading.started = r.started;
    reading.finished = r.finished;
    reading.toolVersion = toolVersion;
    reading.port = r.port;
    reading.originalNumber = r.originalNumber;
    reading.serialNumber = r.serialNumber;
    reading.idNumber = r.idNumber;
    reading.boschNumber = r.boschNumber;
    const std::optional<FaultAnswer>& last = r.afterClear ? r.afterClear : r.faults;
    if (last) reading.faults = last->faults;
    if (r.clearedAt) reading.clears.push_back(*r.clearedAt);
    return reading;
}

// Formats in UTC, with milliseconds cut and not rounded: 1500 ms after the epoch gives
// "1970-01-01T00:00:01.500Z".
std::string IsoTime(WallClock::time_point t) {
    using namespace std::chrono;
    const auto ms = duration_cast<milliseconds>(t.time_since_epoch()).count();
    const std::time_t secs = static_cast<std::time_t>(ms / 1000);
    std::tm tm{};
    // The reentrant form fills the local tm, so no buffer is shared with other threads.
    gmtime_r(&secs, &tm);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                  static_cast<int>(ms % 1000));
    return text;
}

std::string ValidUtf8(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        bool valid = false;
        const std::size_t n = Utf8Sequence(text, i, &valid);
        if (valid) {
            out.append(text, i, n);
        } else {
            out += "\xEF\xBF\xBD";  // U+FFFD REPLACEMENT CHARACTER
        }
        // The step is at least 1 for invalid input too, so the loop ends; "A", FF, "B" becomes
        // "A", one replacement character, "B".
        i += n;
    }
    return out;
}

// Keeps a field on one line of the terminal. The backslash is doubled so that a real newline,
// shown as \n, differs from a backslash followed by n in the data.
std::string EscapedText(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (u < 0x20 || u == 0x7F) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\x%02X", static_cast<unsigned>(u));
            out += esc;
        } else {
            // Bytes from 0x80 up pass unchanged, so UTF-8 letters stay readable; validity is not
            // checked here.
            out += c;
        }
    }
    return out;
}

std::string JsonString(const std::string& raw) {
    // Repaired before escaping, since JSON text has to be valid UTF-8 and the unit's bytes need
    // not be.
    const std::string text = ValidUtf8(raw);
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    char esc[8];
                    std::snprintf(esc, sizeof esc, "\\u%04x", static_cast<unsigned>(c));
                    out += esc;
                } else {
                    out += c;
                }
        }
    }
    return out + "\"";
}

// Closes the message with a full stop by comparing its last byte: "Port busy" gains one, while a
// text ending in '.', '!' or ')' stays as it is, and so does an empty one.
std::string ErrorBoxText(const std::string& what) {
    std::string text = what;
    // Compared as an unsigned byte, as the box does: the last byte of a
    // Cyrillic letter in UTF-8 is above 0x7F and so sorts after '.' as well.
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') text += '.';
    return text;
}

}  // namespace vpdiag::cli
