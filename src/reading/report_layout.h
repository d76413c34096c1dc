// The report laid out once on A4 pages, without a toolkit: each page a list of
// positioned drawing primitives (lines of text with their font size and
// weight, rules, table cells) that the PDF writer, the Qt printout and the
// Windows printout all draw as they stand. Where a line breaks, where a page
// ends and how wide a cell is are decided here, from the metrics of the font
// every renderer draws with (DejaVu Sans), so the three agree.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "reading/report.h"

namespace vpdiag {

enum class FontWeight { kNormal, kBold };

// The font's metrics, in thousandths of the font size (an "em").
class FontMetrics {
  public:
    virtual ~FontMetrics() = default;
    // How far the pen moves after `c` (no kerning: none of the renderers
    // kerns).
    virtual double Advance(char32_t c, FontWeight weight) const = 0;
    // Above the baseline (positive) and below it (negative).
    virtual double Ascent(FontWeight weight) const = 0;
    virtual double Descent(FontWeight weight) const = 0;
};

// Lengths are in points (1/72 inch) from the page's top left corner, y down.
struct TextRun {
    double x = 0;
    double baseline = 0;
    double size = 10;  // the font size in points
    FontWeight weight = FontWeight::kNormal;
    // One line of text, UTF-8, drawable as it stands: no control characters,
    // no character the renderers cannot give (see DrawableText).
    std::string text;
    double width = 0;  // its advance
    bool operator==(const TextRun&) const = default;
};

// A straight line of `width` points.
struct Rule {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    double width = 0.5;
    bool operator==(const Rule&) const = default;
};

// A table cell's frame (its text is in the page's runs).
struct CellFrame {
    double x = 0, y = 0, width = 0, height = 0;
    double lineWidth = 0.5;
    bool operator==(const CellFrame&) const = default;
};

struct ReportPage {
    std::vector<TextRun> texts;  // in reading order
    std::vector<Rule> rules;
    std::vector<CellFrame> cells;
};

struct ReportLayout {
    std::string title;  // the document's title (the PDF's, the print job's)
    double width = 0;   // the paper, in points
    double height = 0;
    std::vector<ReportPage> pages;
};

// A4 with the report's margins, in points.
struct PageGeometry {
    double width = 595.276;  // 210 mm
    double height = 841.89;  // 297 mm
    double left = 56.693;    // 20 mm
    double right = 42.520;   // 15 mm
    double top = 42.520;
    double bottom = 42.520;
};

// The report on pages: the workshop's header, the title, the date, version
// and port, the job note, the identification as a table, the fault codes with
// their counts and descriptions, the clears; long texts wrap at blanks (a
// word longer than the line at any character) and flow onto further pages; a
// heading never ends a page; each page's number at its foot.
ReportLayout LayoutReport(const ReportDocument& doc, const FontMetrics& metrics,
                          const PageGeometry& page = {});

// `text` (UTF-8) as a text run may hold it: each invalid byte and each
// character outside the Basic Multilingual Plane as U+FFFD, each control
// character (a tab) as a blank.
std::string DrawableText(std::string_view text);

// The characters of drawable text, one code point each.
std::u32string DecodeUtf8(std::string_view text);

}  // namespace vpdiag
