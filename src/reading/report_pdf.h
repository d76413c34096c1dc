// The report's pages as a PDF document, through libharu: the same document
// on every system, its text in the built-in fonts (embedded, only the glyphs
// it uses), so that every character shows and reads back as text.
#pragma once

#include <string>

#include "reading/report_layout.h"

namespace vpdiag {

// The PDF file's bytes; empty on a failure, with libharu's error number in
// `*error`.
std::string RenderPdf(const ReportLayout& layout, unsigned long* error = nullptr);

}  // namespace vpdiag
