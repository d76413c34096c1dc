/*
 * Chooses a report format by the path's extension, builds the complete content in memory and only
 * then hands it to the file writer. PDF and text both go through BuildReport, while JSON is made
 * straight from the reading and so ignores the report texts.
 */
#include "reading/report_files.h"

#include <cctype>
#include <cstdio>

#include "reading/file_write.h"
#include "reading/report_fonts.h"
#include "reading/report_pdf.h"

namespace vpdiag {

namespace {

// The extension of the path's last part, in lower case; empty for none.
std::string Extension(const std::string& path) {
    const std::size_t dot = path.rfind('.');
    // A dot followed by a separator belongs to a folder: "v1.2/report" has no extension.
    if (dot == std::string::npos || path.find_first_of("/\\", dot) != std::string::npos) return {};
    std::string ext = path.substr(dot + 1);
    // tolower is undefined for negative values, which plain char can hold for UTF-8 bytes.
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

}  // namespace

ReportLayout LayOutReport(const Reading& reading, const ReportTexts& texts) {
    return LayoutReport(BuildReport(reading, texts), ReportFontMetrics());
}

std::string SaveReport(const Reading& reading, const std::string& path, const ReportTexts& texts) {
    const std::string ext = Extension(path);
    std::string bytes;
    if (ext == "pdf") {
        unsigned long error = 0;
        bytes = RenderPdf(LayOutReport(reading, texts), &error);
        // Empty output is the sign of failure; only then is error read.
        if (bytes.empty()) {
            char number[16];
            std::snprintf(number, sizeof number, "0x%04lX", error);
            return FillText(texts.cannotSave, path, FillText(texts.pdfFailed, number));
        }
    } else if (ext == "txt") {
        bytes = RenderText(BuildReport(reading, texts));
    } else if (ext == "json") {
        bytes = ReportJsonText(reading);
    } else {
        return FillText(texts.badExtension, path);
    }
    // A refused extension or failed PDF has returned before this, so the existing file is
    // untouched.
    const std::string why = WriteFileWhole(path, bytes);
    return why.empty() ? std::string() : FillText(texts.cannotSave, path, why);
}

}  // namespace vpdiag
