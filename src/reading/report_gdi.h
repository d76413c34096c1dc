// The Win32 window's printout of a report: its pages, as the PDF has them,
// drawn through GDI on the printer the system's print dialog gives
// ("Microsoft Print to PDF" included). Windows only.
#pragma once

#include <windows.h>

#include <string>

#include "reading/report_layout.h"

namespace vpdiag {

// Prints `layout` on `printerDc`, a printer's device context as the print
// dialog returns it (PrintDlgExW with PD_RETURNDC): one document named
// `docName` in the print queue, one sheet per page, in the built-in font; a
// paper smaller than A4 gets the pages scaled down to fit. The caller keeps
// the DC (and deletes it). Empty on success, else the system's reason; a
// document begun is then cancelled (AbortDoc).
std::string PrintReportGdi(HDC printerDc, const ReportLayout& layout, const std::wstring& docName);

// One page on any DC (a printer's page, an enhanced metafile, a bitmap):
// `unitsPerPoint` device units to a point, the page's top left corner at
// `origin` (a printer's DC starts at its printable area, a little inside the
// paper's edge: the origin is then minus that offset). Each text run is one
// ExtTextOutW whose character cells are the layout's own widths.
void DrawReportPageGdi(HDC dc, const ReportPage& page, double unitsPerPoint, POINT origin);

}  // namespace vpdiag
