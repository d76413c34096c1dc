#include "reading/report_qt.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPageSize>
#include <QPdfWriter>
#include <QSaveFile>
#include <QSettings>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <QTextTableFormat>

#include "reading/report.h"

namespace vpdiag {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

void Heading(QTextCursor& cursor, const std::string& text, qreal size) {
    QTextBlockFormat block;
    block.setTopMargin(size);
    block.setBottomMargin(size / 3);
    QTextCharFormat chars;
    chars.setFontPointSize(size);
    chars.setFontWeight(QFont::Bold);
    cursor.insertBlock(block, chars);
    cursor.insertText(Q(text), chars);
}

// One paragraph per line, so that blank lines and runs of blanks in the
// catalogue's text survive as they are.
void Lines(QTextCursor& cursor, const std::vector<std::string>& lines) {
    QTextBlockFormat block;
    QTextCharFormat chars;
    chars.setFontPointSize(10);
    for (const auto& line : lines) {
        cursor.insertBlock(block, chars);
        cursor.insertText(Q(line), chars);
    }
}

void Table(QTextCursor& cursor, const std::vector<ReportRow>& rows) {
    if (rows.empty()) return;
    QTextTableFormat format;
    format.setBorder(0.5);
    format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
    format.setCellPadding(4);
    format.setCellSpacing(0);
    format.setColumnWidthConstraints({QTextLength(QTextLength::PercentageLength, 30),
                                      QTextLength(QTextLength::PercentageLength, 70)});
    QTextTable* table = cursor.insertTable(static_cast<int>(rows.size()), 2, format);
    QTextCharFormat caption;
    caption.setFontWeight(QFont::Bold);
    caption.setFontPointSize(10);
    QTextCharFormat value;
    value.setFontPointSize(10);
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        table->cellAt(r, 0).firstCursorPosition().insertText(Q(rows[r].first), caption);
        table->cellAt(r, 1).firstCursorPosition().insertText(Q(rows[r].second), value);
    }
    cursor = table->lastCursorPosition();
    cursor.movePosition(QTextCursor::NextBlock);
}

std::string S(const QString& text) { return text.toStdString(); }

}  // namespace

// Each text is its own translate() call with a literal, so that lupdate
// finds it; the translator comments (//:) go into the .ts files.
ReportTexts TranslatedReportTexts() {
    ReportTexts t;
    //: Title of a report.
    t.title = S(QCoreApplication::translate("vpdiag::Report", "Diagnosis report"));
    //: Report: when the reading was finished.
    t.date = S(QCoreApplication::translate("vpdiag::Report", "Date"));
    //: Report: the version of this program that made the reading.
    t.toolVersion = S(QCoreApplication::translate("vpdiag::Report", "Tool version"));
    //: Report: the serial port (or the demo unit) the reading came through.
    t.port = S(QCoreApplication::translate("vpdiag::Report", "Port"));
    //: Report: the job's customer.
    t.customer = S(QCoreApplication::translate("vpdiag::Report", "Customer"));
    //: Report: the job's vehicle.
    t.vehicle = S(QCoreApplication::translate("vpdiag::Report", "Vehicle"));
    //: Report: the vehicle's registration number.
    t.registration = S(QCoreApplication::translate("vpdiag::Report", "Registration"));
    //: Report: heading of the control unit's identification.
    t.identification = S(QCoreApplication::translate("vpdiag::Report", "Identification"));
    //: Report: caption of an identification field, as the window's caption.
    t.identCaptions[0] = S(QCoreApplication::translate("vpdiag::Report", "Original number"));
    //: Report: caption of an identification field, as the window's caption.
    t.identCaptions[1] = S(QCoreApplication::translate("vpdiag::Report", "Serial number"));
    //: Report: caption of an identification field, as the window's caption.
    t.identCaptions[2] = S(QCoreApplication::translate("vpdiag::Report", "Id number"));
    //: Report: caption of an identification field, as the window's caption.
    t.identCaptions[3] = S(QCoreApplication::translate("vpdiag::Report", "Bosch number"));
    //: Report: heading of the stored fault codes.
    t.faults = S(QCoreApplication::translate("vpdiag::Report", "Fault codes"));
    //: Report: the fault memory was not read in this reading.
    t.notRead = S(QCoreApplication::translate("vpdiag::Report", "Not read"));
    //: Report: the unit holds no faults; as the window says it.
    t.noneFound = S(QCoreApplication::translate("vpdiag::Report", "Errors not found"));
    //: Report: %1 is how many fault codes the unit holds.
    t.storedCount = S(QCoreApplication::translate("vpdiag::Report", "Stored fault codes: %1"));
    //: Report: heading of one fault; %1 is its code, e.g. 0x5A.
    t.fault = S(QCoreApplication::translate("vpdiag::Report", "Fault %1"));
    //: Report: %1 is how often the unit saw the fault (its counter).
    t.occurrences = S(QCoreApplication::translate("vpdiag::Report", "Occurrences: %1"));
    //: Report: the description of a code that the fault catalogue has no entry
    //: for; %1 is the code, e.g. 0x60.
    t.unknownFault = S(QCoreApplication::translate("vpdiag::Report", "Unknown fault code %1"));
    //: Report: under a fault that the unit holds but the main window has no
    //: button for.
    t.noButton = S(
        QCoreApplication::translate("vpdiag::Report", "The window shows no button for this code."));
    //: Report: heading of the times the fault memory was cleared.
    t.clears = S(QCoreApplication::translate("vpdiag::Report", "Fault memory cleared"));
    //: Report: under "Fault memory cleared" when it was not cleared.
    t.noClears = S(QCoreApplication::translate("vpdiag::Report", "None"));
    return t;
}

void FillReportDocument(const Reading& reading, QTextDocument& doc) {
    const ReportDocument report = BuildReport(reading, TranslatedReportTexts());
    doc.clear();
    doc.setDocumentMargin(0);
    QTextCursor cursor(&doc);
    QTextCharFormat small;
    small.setFontPointSize(9);
    for (std::size_t i = 0; i < report.header.size(); ++i) {
        if (i > 0) cursor.insertBlock();
        cursor.insertText(Q(report.header[i]), small);
    }
    Heading(cursor, report.title, 18);
    Table(cursor, report.meta);
    if (!report.job.empty()) {
        cursor.insertBlock();
        Table(cursor, report.job);
    }
    Heading(cursor, report.identificationHeading, 13);
    Table(cursor, report.identification);
    Heading(cursor, report.faultsHeading, 13);
    Lines(cursor, {report.faultsSummary});
    for (const auto& fault : report.faults) {
        Heading(cursor, fault.heading, 11);
        Lines(cursor, {fault.count});
        if (!fault.note.empty()) Lines(cursor, {fault.note});
        Lines(cursor, fault.description);
    }
    Heading(cursor, report.clearsHeading, 13);
    Lines(cursor,
          report.clears.empty() ? std::vector<std::string>{report.noClears} : report.clears);
}

QJsonObject ReportJson(const Reading& reading) {
    QJsonObject ident;
    for (const IdentField& field : kIdentFields) {
        ident.insert(QLatin1String(field.key), Q(reading.*field.member));
    }
    QJsonValue faults = QJsonValue::Null;
    if (reading.faults) {
        QJsonArray list;
        for (const Fault& f : *reading.faults) {
            list.append(QJsonObject{{"code", f.code},
                                    {"codeText", Q(FaultCodeText(f.code))},
                                    {"count", f.count},
                                    {"description", Q(f.description)},
                                    {"button", f.button}});
        }
        faults = list;
    }
    QJsonArray clears;
    for (const auto& t : reading.clears) clears.append(Q(UtcIsoText(t)));
    return QJsonObject{
        {"format", "vpdiag-report"},
        {"formatVersion", 1},
        {"started", Q(UtcIsoText(reading.started))},
        {"finished", Q(UtcIsoText(reading.finished))},
        {"toolVersion", Q(reading.toolVersion)},
        {"port",
         QJsonObject{{"name", Q(reading.port)}, {"description", Q(reading.portDescription)}}},
        {"identification", ident},
        {"faults", faults},
        {"clears", clears},
        {"workshop",
         QJsonObject{{"name", Q(reading.workshop.name)}, {"address", Q(reading.workshop.address)}}},
        {"job", QJsonObject{{"customer", Q(reading.job.customer)},
                            {"vehicle", Q(reading.job.vehicle)},
                            {"registration", Q(reading.job.registration)}}},
    };
}

QString SaveReport(const Reading& reading, const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix != QLatin1String("pdf") && suffix != QLatin1String("txt") &&
        suffix != QLatin1String("json")) {
        //: %1 is the file name the user gave.
        return QCoreApplication::translate(
                   "vpdiag::Report",
                   "Cannot save the report as \"%1\": choose a name ending in .pdf, .txt or .json.")
            .arg(path);
    }
    // The whole file is made in memory first and then written in one go,
    // so that a short write (a full disk, a file size limit) shows in the
    // count: QSaveFile does not always record one as an error.
    QByteArray bytes;
    if (suffix == QLatin1String("pdf")) {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter pdf(&buffer);
        pdf.setPageSize(QPageSize(QPageSize::A4));
        pdf.setPageMargins(QMarginsF(20, 15, 15, 15), QPageLayout::Millimeter);
        pdf.setResolution(300);
        pdf.setTitle(QCoreApplication::translate("vpdiag::Report", "Diagnosis report"));
        pdf.setCreator(QStringLiteral("vpdiag"));
        QTextDocument doc;
        FillReportDocument(reading, doc);
        doc.print(&pdf);
    } else if (suffix == QLatin1String("txt")) {
        bytes =
            QByteArray::fromStdString(RenderText(BuildReport(reading, TranslatedReportTexts())));
    } else {
        bytes = QJsonDocument(ReportJson(reading)).toJson(QJsonDocument::Indented);
    }
    // QSaveFile writes a temporary file beside the target and renames it
    // only on commit: a failure never leaves half a report behind, and an
    // older report of that name stays as it was.
    QSaveFile file(path);
    const auto cannotSave = [&path](const QString& why) {
        //: %1 is the file name, %2 the system's reason.
        return QCoreApplication::translate("vpdiag::Report", "Cannot save the report to \"%1\": %2")
            .arg(path, why);
    };
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return cannotSave(file.errorString());
    if (file.write(bytes) != bytes.size()) {
        //: Why a report could not be saved, after "Cannot save the report to …:".
        const QString why =
            file.error() != QFileDevice::NoError
                ? file.errorString()
                : QCoreApplication::translate("vpdiag::Report",
                                              "the disk is full or the file may not grow");
        file.cancelWriting();
        return cannotSave(why);
    }
    if (!file.commit()) return cannotSave(file.errorString());
    return {};
}

Workshop LoadWorkshop(QSettings& settings) {
    return {settings.value(QStringLiteral("report/workshopName")).toString().toStdString(),
            settings.value(QStringLiteral("report/workshopAddress")).toString().toStdString()};
}

void SaveWorkshop(QSettings& settings, const Workshop& workshop) {
    settings.setValue(QStringLiteral("report/workshopName"), Q(workshop.name));
    settings.setValue(QStringLiteral("report/workshopAddress"), Q(workshop.address));
}

}  // namespace vpdiag
