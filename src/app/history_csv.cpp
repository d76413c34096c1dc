#include "app/history_csv.h"

#include <QCoreApplication>
#include <QSaveFile>
#include <QStringList>

namespace vpdiag {

QString CsvField(const QString& text) {
    QString s = text;
    // A spreadsheet runs a cell that starts with one of these as a formula.
    static const QString kFormulaStart = QStringLiteral("=+-@\t\r");
    if (!s.isEmpty() && kFormulaStart.contains(s.front())) s.prepend(QLatin1Char('\''));
    if (s.contains(QLatin1Char('"')) || s.contains(QLatin1Char(',')) ||
        s.contains(QLatin1Char('\n')) || s.contains(QLatin1Char('\r'))) {
        s.replace(QLatin1String("\""), QLatin1String("\"\""));
        s = QLatin1Char('"') + s + QLatin1Char('"');
    }
    return s;
}

QString WriteHistoryCsv(HistoryStore& store, const HistoryModel& model, const HistoryFilter& filter,
                        const QString& path) {
    QSaveFile file(path);
    auto fail = [&](const QString& why) {
        file.cancelWriting();
        return why;
    };
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return fail(file.errorString());
    auto line = [](const QStringList& cells) {
        QStringList out;
        for (const QString& c : cells) out << CsvField(c);
        return (out.join(QLatin1Char(',')) + QStringLiteral("\r\n")).toUtf8();
    };
    // UTF-8 with its byte order mark, so that spreadsheets read Cyrillic right.
    QByteArray bytes("\xEF\xBB\xBF");
    QStringList header;
    for (int c = 0; c < HistoryModel::ColumnCount; ++c) {
        header << model.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    }
    bytes += line(header);
    for (int offset = 0;; offset += 1000) {
        QString error;
        const auto page = store.Events(filter, 1000, offset, &error);
        if (!error.isEmpty()) return fail(error);
        for (const HistoryEvent& e : page) {
            QStringList cells;
            for (int c = 0; c < HistoryModel::ColumnCount; ++c) {
                cells << HistoryModel::CellText(e, c);
            }
            bytes += line(cells);
        }
        if (page.size() < 1000) break;
    }
    if (file.write(bytes) != bytes.size()) {
        return fail(file.error() != QFileDevice::NoError
                        ? file.errorString()
                        : QCoreApplication::translate("vpdiag::HistoryWindow", "the disk is full"));
    }
    if (!file.commit()) return fail(file.errorString());
    return {};
}

}  // namespace vpdiag
