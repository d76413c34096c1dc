#include "cli/cli_output.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>

#include "dialogue/error_text.h"

namespace vpdiag::cli {

FaultAnswer MakeFaultAnswer(const std::vector<std::pair<std::uint8_t, int>>& records,
                            bool noneFound, CatalogueLanguage language) {
    FaultAnswer answer;
    answer.noneFound = noneFound;
    for (const auto& [code, count] : records) {
        auto same = std::find_if(answer.faults.begin(), answer.faults.end(),
                                 [code = code](const Fault& f) { return f.code == code; });
        if (same != answer.faults.end()) {
            same->count = count;  // one button per code; its hint ends in the later count
            continue;
        }
        answer.faults.push_back({code, count, FaultCatalogueText(code, language)});
    }
    return answer;
}

std::string DescriptionFirstLine(const std::string& entry) {
    std::vector<std::string> lines;
    std::size_t start = 0;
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
        const std::string& heading = lines[i];
        if (heading.empty() || heading.back() != ':') continue;
        for (std::size_t j = i + 1; j < lines.size() && !lines[j].empty(); ++j) {
            std::string text = lines[j];
            while (!text.empty() && text.back() == ' ') text.pop_back();
            if (text.rfind("- ", 0) == 0) text.erase(0, 2);  // the first item of a list
            if (!text.empty()) return text;
        }
        break;
    }
    return lines.empty() ? std::string() : lines.front();
}

int ExitCodeFor(const Result& result) {
    const std::optional<FaultAnswer>& last = result.afterClear ? result.afterClear : result.faults;
    return last && !last->faults.empty() ? 1 : 0;
}

namespace {

void AppendFaultLines(std::string& out, const FaultAnswer& answer, const OutputTexts& texts) {
    for (const Fault& f : answer.faults) {
        char head[32];
        std::snprintf(head, sizeof head, "%s  %3d  ", FaultCodeText(f.code).c_str(), f.count);
        out += head + DescriptionFirstLine(f.description) + "\n";
    }
    if (answer.noneFound) out += texts.noneFound + "\n";
}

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
    const Reading reading = ToReading(r, {});
    for (std::size_t i = 0; i < kIdentFields.size(); ++i)
        out += texts.identCaptions[i] + ": " + reading.*kIdentFields[i].member + "\n";
    if (r.faults) AppendFaultLines(out, *r.faults, texts);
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
    if (r.faults)
        AppendFaultsJson(out, *r.faults);
    else
        out += "null";
    out += ",\n";
    if (r.clearedAt) {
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

std::string IsoTime(WallClock::time_point t) {
    using namespace std::chrono;
    const auto ms = duration_cast<milliseconds>(t.time_since_epoch()).count();
    const std::time_t secs = static_cast<std::time_t>(ms / 1000);
    std::tm tm{};
    gmtime_r(&secs, &tm);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                  static_cast<int>(ms % 1000));
    return text;
}

std::string JsonString(const std::string& text) {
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

std::string ErrorBoxText(const std::string& what) { return vpdiag::ErrorBoxText(what); }

}  // namespace vpdiag::cli
