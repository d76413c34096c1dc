/*
 * Takes the header words and cell texts from the table's model and passes them, with a function
 * that words one event, to the Qt-free writer, so that the CSV reads as the table does.
 */
#include "app/history_csv.h"

#include <QFile>

#include "history/history_csv.h"

namespace vpdiag {

QString WriteHistoryCsv(HistoryStore& store, const HistoryModel& model, const HistoryFilter& filter,
                        const QString& path) {
    std::vector<std::string> header;
    for (int c = 0; c < HistoryModel::ColumnCount; ++c)
        header.push_back(
            model.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString().toStdString());
    const CsvRow row = [](const HistoryEvent& e) {
        std::vector<std::string> cells;
        for (int c = 0; c < HistoryModel::ColumnCount; ++c)
            cells.push_back(HistoryModel::CellText(e, c).toStdString());
        return cells;
    };
    // The path goes in the file system's encoding, the cells in UTF-8.
    return QString::fromStdString(
        WriteHistoryCsv(store, filter, header, row, QFile::encodeName(path).toStdString()));
}

}  // namespace vpdiag
