// The report of one reading as a small document model, built without Qt, and
// its plain-text rendering. The PDF, the printout, the text file and the
// command line all start from BuildReport, so they say the same things.
#pragma once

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
};

ReportDocument BuildReport(const Reading& reading);

// The document as UTF-8 text, one line per row; texts from the unit verbatim.
std::string RenderText(const ReportDocument& doc);

// Local time as "2026-03-01 14:05:09".
std::string LocalTimeText(WallClock::time_point t);
// UTC as ISO 8601 with milliseconds: "2026-03-01T13:05:09.123Z".
std::string UtcIsoText(WallClock::time_point t);

}  // namespace vpdiag
