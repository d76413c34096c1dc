// Printing, apart from the files: Qt Print Support pulls in Qt Widgets, which
// the command line must not load.
#include "reading/report_print.h"

#include <QByteArray>
#include <QFont>
#include <QFontDatabase>
#include <QPainter>
#include <QPen>
#include <QPrinter>
#include <QString>
#include <algorithm>

#include "reading/report_fonts.h"

namespace vpdiag {

namespace {

// The built-in fonts as the application's own, once: the printout is set in
// the very font the layout was measured with, whatever the system has.
QString ReportFamily() {
    static const QString family = [] {
        QString name = QString::fromLatin1(kReportFontFamily);
        for (const FontWeight weight : {FontWeight::kNormal, FontWeight::kBold}) {
            const std::string_view data = ReportFontData(weight);
            const int id = QFontDatabase::addApplicationFontFromData(
                QByteArray(data.data(), static_cast<qsizetype>(data.size())));
            const QStringList families = QFontDatabase::applicationFontFamilies(id);
            if (!families.isEmpty()) name = families.first();
        }
        return name;
    }();
    return family;
}

}  // namespace

bool PrintReport(const ReportLayout& layout, QPrinter& printer) {
    printer.setFullPage(true);  // the layout's own margins, from the paper's edge
    if (printer.docName().isEmpty()) printer.setDocName(QString::fromStdString(layout.title));
    QPainter painter;
    if (!painter.begin(&printer)) return false;
    // Points to the printer's pixels; a paper smaller than A4 gets the pages
    // scaled down to fit.
    const QRectF paper = printer.paperRect(QPrinter::DevicePixel);
    const double perPointX = printer.logicalDpiX() / 72.0;
    const double perPointY = printer.logicalDpiY() / 72.0;
    const double fit = std::min({1.0, paper.width() / (layout.width * perPointX),
                                 paper.height() / (layout.height * perPointY)});
    const double kx = perPointX * fit;
    const double ky = perPointY * fit;
    const QString family = ReportFamily();
    painter.setBrush(Qt::NoBrush);
    for (std::size_t i = 0; i < layout.pages.size(); ++i) {
        if (i > 0) printer.newPage();
        const ReportPage& page = layout.pages[i];
        for (const CellFrame& cell : page.cells) {
            painter.setPen(QPen(Qt::black, cell.lineWidth * kx));
            painter.drawRect(QRectF(cell.x * kx, cell.y * ky, cell.width * kx, cell.height * ky));
        }
        for (const Rule& rule : page.rules) {
            painter.setPen(QPen(Qt::black, rule.width * kx));
            painter.drawLine(QPointF(rule.x1 * kx, rule.y1 * ky),
                             QPointF(rule.x2 * kx, rule.y2 * ky));
        }
        painter.setPen(Qt::black);
        for (const TextRun& run : page.texts) {
            QFont font(family);
            // Point sizes on a printer count in its own resolution.
            font.setPointSizeF(run.size * fit);
            font.setBold(run.weight == FontWeight::kBold);
            // As the layout measured: one glyph a character, no ligature, no
            // kerning, unhinted advances. (Drawn as text, so that a PDF
            // printer's file keeps it as text.)
            font.setStyleStrategy(QFont::PreferNoShaping);
            font.setHintingPreference(QFont::PreferNoHinting);
            painter.setFont(font);
            painter.drawText(QPointF(run.x * kx, run.baseline * ky),
                             QString::fromStdString(run.text));
        }
    }
    return painter.end();
}

}  // namespace vpdiag
