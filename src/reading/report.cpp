/*
 * Turns a reading into report text in two steps. BuildReport settles the wording, the order and
 * which rows appear, and stores them as finished strings in a ReportDocument; RenderText then only
 * strings these together as lines. The helpers for fault codes, times and placeholders feed
 * BuildReport and can be called alone. Nothing is kept between calls: each function works on its
 * arguments and local buffers.
 */
#include "reading/report.h"

#include <cstdio>
#include <ctime>

namespace vpdiag {

std::string FaultCodeText(std::uint8_t code) {
    char text[8];
    // Two digits with a leading zero, so code 5 becomes "0x05" and every code has the same width.
    std::snprintf(text, sizeof text, "0x%02X", static_cast<unsigned>(code));
    return text;
}

std::string LocalTimeText(WallClock::time_point t) {
    // Fractions of a second are lost here; the text shows whole seconds only.
    const std::time_t seconds = WallClock::to_time_t(t);
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

std::string UtcIsoText(WallClock::time_point t) {
    using namespace std::chrono;
    const auto ms = time_point_cast<milliseconds>(t);
    // Both casts cut towards zero, so for a time before 1970 the remainder below comes out
    // negative.
    const auto secs = time_point_cast<seconds>(ms);
    // Round towards minus infinity, so a time before 1970 keeps 0 ... 999 ms.
    auto rest = (ms - secs).count();
    std::time_t whole = WallClock::to_time_t(secs);
    // One millisecond before 1970 gives whole 0 and rest -1; borrowing a second makes that -1 and
    // 999, written as 1969-12-31T23:59:59.999Z.
    if (rest < 0) {
        rest += 1000;
        --whole;
    }
    std::tm utc{};
    gmtime_r(&whole, &utc);
    char text[40];
    // n leaves out the terminating zero, so the milliseconds are written over it and continue the
    // same string.
    const std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
    std::snprintf(text + n, sizeof text - n, ".%03dZ", static_cast<int>(rest));
    return text;
}

namespace {

// Yields at least one line: an empty text gives one empty line, and a trailing '\n' adds an empty
// last one. Callers that want no line for an empty text must test for that first, as BuildReport
// does.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find('\n', start);
        // On the last line end is npos; the count is then larger than what is left, and substr
        // stops at the end of the text.
        lines.push_back(text.substr(start, end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

// Characters, not bytes: the underline of a Cyrillic title is as long as
// the title on screen (UTF-8 continuation bytes are 10xxxxxx).
std::size_t Utf8Length(const std::string& text) {
    std::size_t n = 0;
    for (const char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

}  // namespace

std::string FillText(const std::string& text, const std::string& value) {
    std::string out = text;
    // Only the first place is filled, and the inserted value is not searched again.
    if (const std::size_t at = out.find("%1"); at != std::string::npos) out.replace(at, 2, value);
    return out;
}

std::string FillText(const std::string& text, const std::string& value1,
                     const std::string& value2) {
    // Both places found in the text as given, so that a value holding "%2"
    // (a file name) is never filled in itself.
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A '%' at the end or before any other character is copied as it stands.
        if (text[i] == '%' && i + 1 < text.size() && (text[i + 1] == '1' || text[i + 1] == '2')) {
            out += text[i + 1] == '1' ? value1 : value2;
            // Steps over the digit; the loop's own step has only the '%' to pass.
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string UnknownFaultText(std::uint8_t code, const ReportTexts& texts) {
    return FillText(texts.unknownFault, FaultCodeText(code));
}

ReportDocument BuildReport(const Reading& reading, const ReportTexts& texts) {
    ReportDocument doc;
    doc.title = texts.title;
    // With both workshop fields empty the header stays empty, and RenderText then leaves out its
    // separating blank line too.
    if (!reading.workshop.name.empty()) doc.header.push_back(reading.workshop.name);
    if (!reading.workshop.address.empty()) {
        for (auto& line : SplitLines(reading.workshop.address)) doc.header.push_back(line);
    }

    doc.meta.emplace_back(texts.date, LocalTimeText(reading.finished));
    doc.meta.emplace_back(texts.toolVersion, reading.toolVersion);
    std::string port = reading.port;
    if (!reading.portDescription.empty()) port += " (" + reading.portDescription + ")";
    doc.meta.emplace_back(texts.port, port);

    const std::pair<const std::string*, const std::string*> job[] = {
        {&texts.customer, &reading.job.customer},
        {&texts.vehicle, &reading.job.vehicle},
        {&texts.registration, &reading.job.registration},
    };
    // Job fields left blank get no row, whereas identification rows below appear even when their
    // value is empty.
    for (const auto& [caption, value] : job) {
        if (!value->empty()) doc.job.emplace_back(*caption, *value);
    }

    doc.identificationHeading = texts.identification;
    for (std::size_t i = 0; i < kIdentFields.size(); ++i) {
        // Caption and value are paired by index alone, so a translated identCaptions must keep the
        // order of kIdentFields.
        doc.identification.emplace_back(texts.identCaptions[i], reading.*kIdentFields[i].member);
    }

    doc.faultsHeading = texts.faults;
    // The missing answer has to be ruled out first, because the later branches dereference the
    // optional.
    if (!reading.faults) {
        doc.faultsSummary = texts.notRead;
    } else if (reading.faults->empty()) {
        // The window's own words for a unit that holds no faults.
        doc.faultsSummary = texts.noneFound;
    } else {
        // Counts rows, not occurrences: 0x5A seen three times and 0x60 seen once give 2.
        doc.faultsSummary = FillText(texts.storedCount, std::to_string(reading.faults->size()));
        for (const Fault& fault : *reading.faults) {
            doc.faults.push_back({FillText(texts.fault, FaultCodeText(fault.code)),
                                  FillText(texts.occurrences, std::to_string(fault.count)),
                                  fault.description.empty() ? std::vector<std::string>{}
                                                            : SplitLines(fault.description),
                                  fault.button ? std::string() : texts.noButton});
        }
    }

    doc.clearsHeading = texts.clears;
    for (const auto& t : reading.clears) doc.clears.push_back(LocalTimeText(t));
    // Set even when clears exist; RenderText decides whether to show it.
    doc.noClears = texts.noClears;
    return doc;
}

std::string RenderText(const ReportDocument& doc) {
    std::string out;
    // Every line, the last included, ends in '\n'.
    auto line = [&out](const std::string& text) {
        out += text;
        out += '\n';
    };
    auto rows = [&line](const std::vector<ReportRow>& rows) {
        for (const auto& [caption, value] : rows) line(caption + ": " + value);
    };
    for (const auto& h : doc.header) line(h);
    if (!doc.header.empty()) line("");
    line(doc.title);
    line(std::string(Utf8Length(doc.title), '='));
    rows(doc.meta);
    rows(doc.job);
    line("");
    line(doc.identificationHeading);
    rows(doc.identification);
    line("");
    line(doc.faultsHeading);
    line(doc.faultsSummary);
    for (const auto& fault : doc.faults) {
        line("");
        line(fault.heading);
        line(fault.count);
        if (!fault.note.empty()) line(fault.note);
        for (const auto& l : fault.description) line(l);
    }
    line("");
    line(doc.clearsHeading);
    if (doc.clears.empty()) line(doc.noClears);
    for (const auto& c : doc.clears) line(c);
    return out;
}

}  // namespace vpdiag
