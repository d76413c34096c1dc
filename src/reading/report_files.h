// The report of a reading as a file: PDF, plain text or JSON, the same on
// every system and without a toolkit. The window, the command line and the
// history's "open as report" all save through SaveReport; printing draws the
// same pages (LayOutReport) through the system's own printing.
#pragma once

#include <string>

#include "reading/reading.h"
#include "reading/report.h"
#include "reading/report_layout.h"

namespace vpdiag {

// Writes the report to `path` (UTF-8), the format by its extension (.pdf,
// .txt, .json, any letter case); any other extension is refused. The file is
// replaced only once it is complete: on an error the old one stays. Empty on
// success, else a message for the user.
[[nodiscard]] std::string SaveReport(const Reading& reading, const std::string& path,
                                     const ReportTexts& texts = {});

// The JSON form of a reading (docs/report-schema.json), as UTF-8 text.
std::string ReportJsonText(const Reading& reading);

// The report's pages in the built-in font: what the PDF holds and what a
// printer prints.
ReportLayout LayOutReport(const Reading& reading, const ReportTexts& texts = {});

}  // namespace vpdiag
