// Printing, apart from the files: Qt Print Support pulls in Qt Widgets, which
// the command line, writing reports too, must not load.
#include <QPrinter>
#include <QTextDocument>

#include "reading/report_qt.h"

namespace vpdiag {

void PrintReport(const Reading& reading, QPrinter& printer) {
    QTextDocument doc;
    FillReportDocument(reading, doc);
    doc.print(&printer);
}

}  // namespace vpdiag
