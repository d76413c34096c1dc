// The History window over a real SQLite history, off screen.
#include <QCheckBox>
#include <QDateEdit>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include "app/history_csv.h"
#include "app/history_window.h"
#include "i18n/translations.h"

using namespace vpdiag;

namespace {

// Drives the History window through its own controls and accessors over a fresh SQLite file, and
// checks what its table, pump page, report, export and translations show. The store is filled
// before the window is built, so the first load already has the events. Events are dated in March
// 2026 by day and minute, which fixes their order in the newest-first table and so the row numbers
// the tests select. Qt Test calls init and cleanup around each test, so no test sees another's
// rows.
WallClock::time_point Day(int day, int minute = 0) {
    return WallClock::time_point(std::chrono::sys_days(std::chrono::year(2026) / 3 / day)) +
           std::chrono::minutes(minute);
}

// The session key joins the serial number and the time, so two events of one pump at different
// times are two sessions. A test that wants them in one reading has to copy the key itself.
HistoryEvent Event(EventKind kind, WallClock::time_point at, const std::string& serial,
                   std::vector<HistoryFaultCount> faults = {}) {
    HistoryEvent e;
    e.sessionKey = "s-" + serial + "-" + std::to_string(at.time_since_epoch().count());
    e.kind = kind;
    e.at = at;
    e.port = "Com1";
    e.originalNumber = "0281";
    e.serialNumber = serial;
    e.idNumber = "1037";
    e.boschNumber = "0470";
    e.faults = std::move(faults);
    return e;
}

std::string Describe(std::uint8_t code) { return "Описание " + std::to_string(code); }

// Every text a reader of the window meets, in a fixed order: the title, the
// controls, the tabs, the table's headers and cells, the pump page, the hint.
QStringList Texts(HistoryWindow& w) {
    QStringList texts{w.windowTitle()};
    for (auto* b : w.findChildren<QPushButton*>()) texts << b->text();
    for (auto* c : w.findChildren<QCheckBox*>()) texts << c->text();
    for (auto* e : w.findChildren<QLineEdit*>()) texts << e->placeholderText();
    for (auto* t : w.findChildren<QTabWidget*>())
        for (int i = 0; i < t->count(); ++i) texts << t->tabText(i);
    for (auto* l : w.findChildren<QLabel*>()) texts << l->text();
    const HistoryModel& m = w.Model();
    for (int c = 0; c < m.columnCount(); ++c) {
        texts << m.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        for (int r = 0; r < m.rowCount(); ++r)
            texts << m.data(m.index(r, c), Qt::DisplayRole).toString();
    }
    QTableWidget& pump = w.PumpTable();
    // Reads each header and cell without a null check, so the pump page must have set an item for
    // every cell, blank ones included.
    for (int c = 0; c < pump.columnCount(); ++c) {
        texts << pump.horizontalHeaderItem(c)->text();
        for (int r = 0; r < pump.rowCount(); ++r) texts << pump.item(r, c)->text();
    }
    return texts;
}

// The translators swapped as the main window's Language does it, the
// LanguageChange delivered before this returns.
void UseLanguage(Translators& translators, UiLanguage lang) {
    translators.Install(lang);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
}

}  // namespace

// Qt Test finds the private slots by itself and runs each as a test, except init and cleanup,
// which frame the tests, and the slot ending in _data, which supplies rows to the test of that
// name. A helper must therefore stay outside the slots section.
class HistoryWindowTest : public QObject {
    Q_OBJECT
  private slots:
    void init();
    void cleanup();
    void listsNewestFirstAndFilters();
    void comparesOnePumpsAnswers();
    void opensAPastReadingAsAReport();
    void csvRoundTripsThroughAParser();
    void followsTheLanguageAndBack();
    void nothingOverflows_data();
    void nothingOverflows();

  private:
    // A failed QCOMPARE marks the test as failed but returns from this helper only; the calling
    // test goes on to its next line.
    void Record(const HistoryEvent& e) { QCOMPARE(store_->Record(e).status, RecordResult::Stored); }

    QTemporaryDir* dir_ = nullptr;
    std::unique_ptr<HistoryStore> store_;
};

// Gives each test, and each data row of a test, an empty history in a new folder. If the store
// does not open, Qt Test skips the test function, so the tests may use store_ without a check.
void HistoryWindowTest::init() {
    dir_ = new QTemporaryDir;
    HistoryConfig config;
    config.sqlitePath = dir_->filePath(QStringLiteral("history.sqlite")).toStdString();
    std::string error;
    store_ = HistoryStore::Open(config, &error);
    QVERIFY2(store_, error.c_str());
}

void HistoryWindowTest::cleanup() {
    // The store goes first: deleting dir_ removes the folder with the database, which should no
    // longer be open then.
    store_.reset();
    delete dir_;
}

// Follows one window through its filters: serial number alone, serial number with a start date,
// then both dates without a serial number. Of the events on days 1, 2 and 3 this leaves two, then
// one, then another one.
void HistoryWindowTest::listsNewestFirstAndFilters() {
    Record(Event(EventKind::Identification, Day(1), "AAA-1"));
    Record(Event(EventKind::Faults, Day(2), "BBB-2", {{0x50, 7}, {0x5A, 2}}));
    Record(Event(EventKind::Faults, Day(3), "AAA-1"));
    HistoryWindow window(*store_, Describe);
    HistoryModel& model = window.Model();
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.data(model.index(0, HistoryModel::Serial), Qt::DisplayRole).toString(),
             QStringLiteral("AAA-1"));
    QCOMPARE(model.data(model.index(0, HistoryModel::Faults), Qt::DisplayRole).toString(),
             QStringLiteral("Errors not found"));
    QCOMPARE(model.data(model.index(1, HistoryModel::Faults), Qt::DisplayRole).toString(),
             QStringLiteral("0x50 ×7, 0x5A ×2"));
    QCOMPARE(model.headerData(HistoryModel::Serial, Qt::Horizontal, Qt::DisplayRole).toString(),
             QStringLiteral("Serial number"));

    // Typing filters when the typing pauses.
    window.FilterEdit(HistoryModel::Serial).setText(QStringLiteral("aaa"));
    // Waits and retries, since the filter runs some time after the last change of the text. In
    // lower case it must still match both AAA-1 events.
    QTRY_COMPARE(model.rowCount(), 2);
    window.FromEdit().setDate(QDate(2026, 3, 2));
    window.FromCheck().setChecked(true);
    // Compared at once, with no waiting: ticking the box applies the filter directly. Of the two
    // AAA-1 events, day 1 lies before the start date and day 3 stays.
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(model.EventAt(0).at, Day(3));
    window.FilterEdit(HistoryModel::Serial).clear();
    window.ToEdit().setDate(QDate(2026, 3, 2));
    window.ToCheck().setChecked(true);
    // Applies the cleared text now instead of waiting for the typing pause. Both dates are March
    // 2, which must still take in the event of that day.
    window.ApplyFilter();
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(model.EventAt(0).serialNumber, std::string("BBB-2"));
}

// Checks that the pump page takes the whole history of the selected row's pump and nothing from
// others. Two fault answers with a clear between them must give two columns, the second marked as
// following a clear.
void HistoryWindowTest::comparesOnePumpsAnswers() {
    Record(Event(EventKind::Faults, Day(1), "P-1", {{0x50, 1}, {0x51, 3}}));
    Record(Event(EventKind::Clear, Day(1, 5), "P-1"));
    Record(Event(EventKind::Faults, Day(2), "P-1", {{0x50, 2}}));
    Record(Event(EventKind::Faults, Day(2), "OTHER", {{0x5E, 9}}));  // another pump
    HistoryWindow window(*store_, Describe);
    // Two events share the time Day(2), so without this filter row 0 could be either pump.
    HistoryFilter onlyP;
    onlyP.serialNumber = "P-1";
    window.Model().SetFilter(onlyP);
    window.Table().selectRow(0);
    window.ShowPump();
    QTableWidget& pump = window.PumpTable();
    QCOMPARE(pump.rowCount(), 2);  // 0x50 and 0x51, not the other pump's 0x5E
    QCOMPARE(pump.columnCount(), 2);
    QCOMPARE(pump.verticalHeaderItem(0)->text(), QStringLiteral("0x50"));
    QCOMPARE(pump.item(0, 0)->text(), QStringLiteral("1 (came)"));
    QCOMPARE(pump.item(1, 0)->text(), QStringLiteral("3 (came)"));
    // 0x50 was there before the clear and is there after it, so it came back and did not merely
    // stay.
    QCOMPARE(pump.item(0, 1)->text(), QStringLiteral("2 (came back)"));
    // 0x51 was in the answer before the clear and is missing after it. The clear accounts for
    // that, so the cell is blank and does not say that the code went.
    QCOMPARE(pump.item(1, 1)->text(), QString());
    QVERIFY(pump.horizontalHeaderItem(1)->text().contains(QLatin1String("after a clear")));
}

void HistoryWindowTest::opensAPastReadingAsAReport() {
    HistoryEvent ident = Event(EventKind::Identification, Day(1), "R-1");
    HistoryEvent faults = Event(EventKind::Faults, Day(1, 1), "R-1", {{0x53, 4}});
    HistoryEvent clear = Event(EventKind::Clear, Day(1, 2), "R-1");
    // Puts the three events into one session, as one reading at the unit would; R-2 keeps its own.
    faults.sessionKey = clear.sessionKey = ident.sessionKey;
    for (const auto* e : {&ident, &faults, &clear}) Record(*e);
    Record(Event(EventKind::Faults, Day(5), "R-2", {{0x50, 1}}));

    HistoryWindow window(*store_, Describe);
    std::optional<Reading> opened;
    window.SetOpenReport([&opened](const Reading& r) { opened = r; });
    // Newest first, R-2 of day 5 is row 0 and the clear at minute 2 of day 1 is row 1. The clear
    // has no codes of its own, so the faults found below prove that the report is built from the
    // whole session.
    window.Table().selectRow(1);  // the clear of R-1
    window.OpenReport();
    QVERIFY(opened);
    QCOMPARE(opened->serialNumber, std::string("R-1"));
    QVERIFY(opened->faults);
    QCOMPARE(opened->faults->size(), std::size_t(1));
    QCOMPARE(opened->faults->front().code, std::uint8_t(0x53));
    QCOMPARE(opened->faults->front().count, 4);
    // The store keeps no description; the text comes from the function given to the window. For
    // 0x53, which is 83, it is "Описание 83".
    QCOMPARE(opened->faults->front().description, Describe(0x53));
    QCOMPARE(opened->clears.size(), std::size_t(1));
    QCOMPARE(opened->started, Day(1));
}

void HistoryWindowTest::csvRoundTripsThroughAParser() {
    // The three texts each try one thing: a formula in the serial number, quotes, a comma and a
    // line break in the original number, and a zero byte in the id number.
    HistoryEvent e = Event(EventKind::Faults, Day(1), "=cmd|' /C calc'!A0", {{0x50, 1}});
    e.originalNumber = "<b>\"A\", B\nТест</b>";
    e.idNumber = std::string("zero") + '\0' + "byte";
    Record(e);
    Record(Event(EventKind::Identification, Day(2), "other"));
    HistoryWindow window(*store_, Describe);
    // The export follows the window's filter: the second event has 0281 as its original number and
    // must stay out of the file.
    window.FilterEdit(HistoryModel::Original).setText(QStringLiteral("Тест"));
    window.ApplyFilter();
    const QString path = dir_->filePath(QStringLiteral("out.csv"));
    QCOMPARE(window.ExportCsv(path), QString());

    // Python's csv module reads it back as a spreadsheet would split it.
    QProcess python;
    // The encoding utf-8-sig drops the byte order mark, which would otherwise stick to the first
    // header, and newline='' leaves line breaks inside quoted fields to the csv module.
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import csv, json, sys\n"
                                 "rows = list(csv.reader(open(sys.argv[1], encoding='utf-8-sig', "
                                 "newline='')))\n"
                                 "print(json.dumps(rows))\n"),
                  path});
    QVERIFY(python.waitForFinished(60000));
    QCOMPARE(python.exitCode(), 0);
    const QJsonArray rows = QJsonDocument::fromJson(python.readAllStandardOutput()).array();
    QCOMPARE(rows.size(), 2);  // the header and the one matching row
    const QJsonArray header = rows[0].toArray();
    const QJsonArray row = rows[1].toArray();
    // Indexing by the model's columns works because the export writes them in the table's order.
    QCOMPARE(header[HistoryModel::Original].toString(), QStringLiteral("Original number"));
    QCOMPARE(row[HistoryModel::Original].toString(), QStringLiteral("<b>\"A\", B\nТест</b>"));
    // The apostrophe is part of the field, so the parser returns it; the quotes and the line break
    // of the original number come back exactly.
    QCOMPARE(row[HistoryModel::Serial].toString(), QStringLiteral("'=cmd|' /C calc'!A0"));
    // A zero byte is exported as U+2400, the visible sign for it, so the text after it is kept.
    QCOMPARE(row[HistoryModel::Id].toString(), QStringLiteral("zero\u2400byte"));
    QCOMPARE(row[HistoryModel::Faults].toString(), QStringLiteral("0x50 ×1"));
}

// Switched while open: every text in Russian at once, table headers and the
// pump page included; switched back, every text exactly as before.
void HistoryWindowTest::followsTheLanguageAndBack() {
    // Chosen so that the pump page has something of each kind to translate: codes that came, one
    // that went, a clear and an answer without faults.
    Record(Event(EventKind::Faults, Day(1), "P-1", {{0x50, 1}, {0x51, 2}}));
    Record(Event(EventKind::Faults, Day(1, 1), "P-1", {{0x50, 1}}));  // 0x51 went
    Record(Event(EventKind::Clear, Day(1, 5), "P-1"));
    Record(Event(EventKind::Faults, Day(2), "P-1"));
    Record(Event(EventKind::Identification, Day(3), "P-1"));
    HistoryWindow window(*store_, Describe);
    window.show();
    // Row 0 is the identification of day 3. The pump page needs a row to know its pump, and is
    // filled before the selection is dropped, so that both its texts and the hint are present at
    // the switch.
    window.Table().selectRow(0);
    window.ShowPump();
    window.Table().clearSelection();
    window.OpenReport();  // leaves its hint: no reading chosen
    const QStringList english = Texts(window);
    QVERIFY(english.contains(QStringLiteral("Choose a reading first.")));

    Translators translators;
    UseLanguage(translators, UiLanguage::kRussian);
    QVERIFY(translators.OwnInstalled());
    const QStringList russian = Texts(window);
    // Equal sizes first, since the loop below compares the two lists by index.
    QCOMPARE(russian.size(), english.size());
    for (const char* text : {"История",
                             "С",
                             "По",
                             "Показания",
                             "Этот насос",
                             "Сравнить этот насос",
                             "Открыть как отчёт…",
                             "Экспорт в CSV…",
                             "Закрыть",
                             "Время",
                             "Порт",
                             "Ошибки",
                             "Серийный номер",
                             "Номер Bosch",
                             "Идентификация",
                             "Коды ошибок",
                             "Ошибки стёрты",
                             "Ошибки не найдены",
                             "1 (появилась)",
                             "исчезла",
                             "Сначала выберите показания."}) {
        QVERIFY2(russian.contains(QString::fromUtf8(text)), text);
    }
    // Three fault answers, as the clear and the identification do not count. Russian has its own
    // word form after 3, so this also checks the plural rule.
    QVERIFY(
        russian.contains(QStringLiteral("Серийный номер P-1, номер Bosch 0470: 3 чтения ошибок")));
    // What is neither a word nor a caption stays: times, numbers, codes, the unit's data.
    for (int i = 0; i < english.size(); ++i) {
        // A letter followed by a small letter marks a word: "1 (came)" is one and must differ in
        // Russian, while "0x50 ×1", "P-1" and the times are none and must be equal. The port name
        // Com1 looks like a word but is data, so a text containing it is left out of both checks.
        const bool word = english[i].contains(QRegularExpression(QStringLiteral("[A-Za-z][a-z]")));
        if (!word)
            QCOMPARE(russian[i], english[i]);
        else if (!english[i].contains(QLatin1String("Com1")))
            QVERIFY2(russian[i] != english[i], qPrintable(english[i]));
    }

    UseLanguage(translators, UiLanguage::kAsSpecified);
    QCOMPARE(Texts(window), english);
}

void HistoryWindowTest::nothingOverflows_data() {
    QTest::addColumn<UiLanguage>("lang");
    QTest::newRow("as-specified") << UiLanguage::kAsSpecified;
    QTest::newRow("ru") << UiLanguage::kRussian;
}

// The window at its own size: each button, box, tab and caption holds its
// text whole, measured as the style lays it out.
void HistoryWindowTest::nothingOverflows() {
    QFETCH(UiLanguage, lang);
    Translators translators;
    // Set before the window is built, so the window takes its own size from the texts in this
    // language.
    UseLanguage(translators, lang);
    Record(Event(EventKind::Faults, Day(1), "P-1", {{0x50, 1}}));
    HistoryWindow window(*store_, Describe);
    window.show();
    // Widths are final only once the window is laid out and shown; measured earlier they could be
    // those of an unfinished layout.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.Table().selectRow(0);
    window.ShowPump();

    // A failure returns from the lambda only, so the remaining widgets are still measured.
    auto fits = [](QWidget* w, const QString& text, int needed) {
        QVERIFY2(
            needed <= w->width(),
            qPrintable(
                QStringLiteral("\"%1\" needs %2 of %3").arg(text).arg(needed).arg(w->width())));
    };
    // Needed is the text, a frame on both sides and the style's button margin. With a frame of 2
    // and a margin of 6, a text of 80 pixels needs 90.
    for (QPushButton* b : window.findChildren<QPushButton*>()) {
        const QStyle* s = b->style();
        fits(b, b->text(),
             b->fontMetrics().horizontalAdvance(b->text()) +
                 2 * s->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, b) +
                 s->pixelMetric(QStyle::PM_ButtonMargin, nullptr, b));
    }
    for (QCheckBox* c : window.findChildren<QCheckBox*>()) {
        const QStyle* s = c->style();
        fits(c, c->text(),
             c->fontMetrics().horizontalAdvance(c->text()) +
                 s->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, c) +
                 s->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, c));
    }
    for (QLineEdit* e : window.findChildren<QLineEdit*>()) {
        if (e->placeholderText().isEmpty()) continue;  // the date edits' own
        // The frame, the line edit's 2-pixel margins and the room its clear
        // button takes.
        const auto* clear = e->findChild<QToolButton*>();
        fits(e, e->placeholderText(),
             e->fontMetrics().horizontalAdvance(e->placeholderText()) + 4 +
                 2 * e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, e) +
                 (clear ? clear->width() : 0));
    }
    // Tabs are measured by their own rectangles and not by the bar, which is wide enough for all
    // of them together and would hide one that cuts its text.
    for (QTabBar* bar : window.findChildren<QTabBar*>()) {
        for (int i = 0; i < bar->count(); ++i) {
            const QString text = bar->tabText(i);
            const int needed = bar->fontMetrics().horizontalAdvance(text);
            QVERIFY2(needed <= bar->tabRect(i).width(), qPrintable(text));
        }
    }
    // A label that wraps may break its text into lines, so its width says nothing. The loop keeps
    // the last one that does not wrap, which means that a second such label would take the place
    // of the first here.
    QLabel* title = nullptr;
    for (QLabel* l : window.findChildren<QLabel*>())
        if (!l->wordWrap()) title = l;
    QVERIFY(title && !title->text().isEmpty());
    fits(title, title->text(),
         title->fontMetrics().horizontalAdvance(title->text()) + 2 * title->frameWidth() +
             2 * title->margin());
    // The table's captions show whole as well, between the header's margins.
    QHeaderView* header = window.Table().horizontalHeader();
    const int margins = 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    // Goes through the model's columns, so a new column is measured without a change here; its
    // caption must fit the section's width with a margin on each side.
    for (int c = 0; c < HistoryModel::ColumnCount; ++c) {
        const QString text =
            window.Model().headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        QVERIFY2(header->fontMetrics().horizontalAdvance(text) + margins <= header->sectionSize(c),
                 qPrintable(text));
    }
}

// Makes a main with a QApplication, which widgets need, and runs the slots. The .moc include after
// it is needed because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(HistoryWindowTest)
#include "history_window_test.moc"
