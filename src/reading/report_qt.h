// The report of a reading written as PDF, plain text or JSON, or printed.
// Qt Core and Gui only (no widgets): the window and the command line share it.
// Needs a QGuiApplication for PDF and printing (fonts and layout).
#pragma once

#include <QJsonObject>
#include <QString>

#include "reading/reading.h"
#include "reading/report.h"

class QPrinter;
class QSettings;
class QTextDocument;

namespace vpdiag {

// Writes the report to `path`, the format chosen by its extension: ".pdf",
// ".txt" (UTF-8) or ".json" (docs/report-schema.json); any other extension
// is refused. The file is replaced only once it is written completely: on an
// error the old file, if any, stays as it was. Returns an empty string on
// success, else a message for the user.
[[nodiscard]] QString SaveReport(const Reading& reading, const QString& path);

// Prints the report on a printer the caller has set up (QPrintDialog).
void PrintReport(const Reading& reading, QPrinter& printer);

// The report laid out as a document: title, the identification as a table,
// one section per fault. Every text goes in as plain text, never as markup.
void FillReportDocument(const Reading& reading, QTextDocument& doc);

// The report's texts in the language of the installed translators (context
// "vpdiag::Report", English source texts). With none installed, the window's
// "As specified", they are ReportTexts' defaults, byte for byte.
ReportTexts TranslatedReportTexts();

// The JSON form of a reading (docs/report-schema.json).
QJsonObject ReportJson(const Reading& reading);

// The workshop's header for every report, kept in the settings as
// report/workshopName and report/workshopAddress (lines joined with '\n').
Workshop LoadWorkshop(QSettings& settings);
void SaveWorkshop(QSettings& settings, const Workshop& workshop);

}  // namespace vpdiag
