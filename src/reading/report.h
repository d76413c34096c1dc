// The report of one reading as a small document model, built without Qt, and
// its plain-text rendering. The PDF, the printout, the text file and the
// command line all start from BuildReport, so they say the same things.
#pragma once

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "reading/reading.h"

namespace vpdiag {

using ReportRow = std::pair<std::string, std::string>;  // caption, value

struct ReportFault {
    std::string heading;                   // "Fault 0x5A"
    std::string count;                     // "Occurrences: 3"
    std::vector<std::string> description;  // the catalogue's lines, as they are
    std::string note;                      // for a code the window has no button for; else empty
};

struct ReportDocument {
    std::string title;
    std::vector<std::string> header;  // the workshop's name and address lines
    std::vector<ReportRow> meta;      // date, tool version, port
    std::vector<ReportRow> job;       // customer, vehicle, registration (the filled ones)
    std::string identificationHeading;
    std::vector<ReportRow> identification;  // caption -> value, the four fields
    std::string faultsHeading;
    std::string faultsSummary;  // "Errors not found", "Not read", or how many
    std::vector<ReportFault> faults;
    std::string clearsHeading;
    std::vector<std::string> clears;  // the time of each confirmed clear
    std::string noClears;             // shown under the heading when there was none
};

// Every text the report writes around the reading's data. The defaults are
// the report's texts as it has always written them (the identification
// captions and "Errors not found" as the window shows them), so a caller
// without a translator gets exactly those. A "%1" in a text stands for its
// number or fault code, as in Qt's own placeholders, so a translation may put
// it anywhere.
struct ReportTexts {
    std::string title = "Diagnosis report";
    std::string date = "Date";
    std::string toolVersion = "Tool version";
    std::string port = "Port";
    std::string customer = "Customer";
    std::string vehicle = "Vehicle";
    std::string registration = "Registration";
    std::string identification = "Identification";
    // In the order of kIdentFields.
    IdentCaptions identCaptions = DefaultIdentCaptions();
    std::string faults = "Fault codes";
    std::string notRead = "Not read";
    std::string noneFound = "Errors not found";
    std::string storedCount = "Stored fault codes: %1";
    std::string fault = "Fault %1";               // %1: the code, "0x5A"
    std::string occurrences = "Occurrences: %1";  // %1: how often the unit saw it
    // A code the catalogue has no entry for; %1: the code, "0x60".
    std::string unknownFault = "Unknown fault code %1";
    std::string noButton = "The window shows no button for this code.";
    std::string clears = "Fault memory cleared";
    std::string noClears = "None";
    // What SaveReport says when it cannot: a name it does not know the
    // format of (%1: the name as given), a file it cannot write (%1: the
    // name, %2: the reason), and the reason when the PDF itself could not be
    // made (%1: the PDF library's error number).
    std::string badExtension =
        "Cannot save the report as \"%1\": choose a name ending in .pdf, .txt or .json.";
    std::string cannotSave = "Cannot save the report to \"%1\": %2";
    std::string pdfFailed = "the PDF could not be made (error %1)";
    bool operator==(const ReportTexts&) const = default;
};

ReportDocument BuildReport(const Reading& reading, const ReportTexts& texts = {});

// `text` with its first "%1" replaced by `value`; a translation that dropped
// the placeholder keeps its words and loses the value. "%2" likewise.
std::string FillText(const std::string& text, const std::string& value);
std::string FillText(const std::string& text, const std::string& value1, const std::string& value2);

// The description of a code the catalogue has no entry for, in `texts`' words.
std::string UnknownFaultText(std::uint8_t code, const ReportTexts& texts = {});

// The document as UTF-8 text, one line per row; texts from the unit verbatim.
std::string RenderText(const ReportDocument& doc);

// Local time as "2026-03-01 14:05:09".
std::string LocalTimeText(WallClock::time_point t);
// UTC as ISO 8601 with milliseconds: "2026-03-01T13:05:09.123Z".
std::string UtcIsoText(WallClock::time_point t);

}  // namespace vpdiag
