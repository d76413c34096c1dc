// The font of every report, built into the program so that a report looks
// the same and reads the same on every system, Windows included: DejaVu Sans
// and DejaVu Sans Bold (Debian's fonts-dejavu-core at build time; their
// licence is in packaging/copyright and packaging/windows/THIRD-PARTY.txt).
// They hold Latin and Cyrillic, so the unit's texts, the catalogue and both
// languages of the report show.
#pragma once

#include <string_view>

#include "reading/report_layout.h"

namespace vpdiag {

// The TrueType file of a weight, as it is.
std::string_view ReportFontData(FontWeight weight);

// The family name the font files declare, for a renderer that installs them
// for itself (Qt's application fonts, GDI's private fonts).
inline constexpr char kReportFontFamily[] = "DejaVu Sans";

// The metrics of those fonts, read from the files by the PDF library, so the
// layout measures exactly what the PDF embeds. Safe on any thread.
const FontMetrics& ReportFontMetrics();

}  // namespace vpdiag
