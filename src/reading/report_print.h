// The Qt window's printout of a report: its pages, as the PDF has them,
// drawn with QPainter on a printer. Needs a QGuiApplication (fonts).
#pragma once

#include "reading/report_layout.h"

class QPrinter;

namespace vpdiag {

// Prints `layout` on a printer the caller has set up (QPrintDialog): one
// sheet per page, in the built-in font; a paper smaller than A4 gets the
// pages scaled down to fit. False when the printer could not be started.
bool PrintReport(const ReportLayout& layout, QPrinter& printer);

}  // namespace vpdiag
