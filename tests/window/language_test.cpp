// The window's language: switching at run time, the stored choice at start,
// and the layout holding every language's texts.
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QMap>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QStyle>
#include <QStyleOptionButton>
#include <QtTest>
#include <memory>
#include <mutex>

#include "app/error_box.h"
#include "app/form1.h"
#include "faults/catalogue.h"
#include "port/errors.h"
#include "window_test_support.h"

using vpdiag::CatalogueLanguage;
using vpdiag::Form1;
using vpdiag::UiLanguage;
using vpdiag::testing::BoxCatcher;
using vpdiag::testing::PtyPorts;
using vpdiag::testing::WorkDir;

namespace {

using Texts = QMap<QString, QString>;

// The same code is spelled out in the object name "t53" and the key "t53 hint", so changing this
// value means changing those strings too.
constexpr std::uint8_t kShownFault = 0x53;

// Gives the object name of the menu action that picks `lang`. The switch has no default, so a
// compiler can warn about a new enumerator, and the return after it covers kAsSpecified and leaves
// no path without a value.
const char* ItemOf(UiLanguage lang) {
    switch (lang) {
        case UiLanguage::kEnglish:
            return "LanguageEnglish1";
        case UiLanguage::kRussian:
            return "LanguageRussian1";
        case UiLanguage::kAsSpecified:
            break;
    }
    return "LanguageAsSpecified1";
}

// Every menu title and item text under `menu`, by object name (or its
// position), leaving out what the port menu lists at run time: port and
// device names, never translated.
void CollectMenu(QMenu* menu, const QString& path, Texts& texts) {
    // A menu's title is stored under the bare path and its items below it, so "Tools1" is a title
    // and "Tools1/Language1/LanguageEnglish1" an item two levels down.
    texts[path] = menu->title();
    int i = 0;
    for (QAction* a : menu->actions()) {
        ++i;
        // A separator may have an object name, as "N1" in the Help1 menu does. Recorded, it would
        // become a key whose text is expected to change with the language.
        if (a->isSeparator()) continue;
        if (a->menu()) {
            CollectMenu(a->menu(), path + "/" + a->menu()->objectName(), texts);
        } else if (!a->objectName().isEmpty()) {
            // An action with neither a submenu nor an object name adds no key, which keeps unnamed
            // entries out of the comparisons.
            texts[path + "/" + a->objectName()] = a->text();
        }
    }
}

}  // namespace

// Qt Test runs init() and cleanup() around every test function and every data row, so each run
// starts with empty settings, a new port.ini and new ports. The tests build their own window on
// top of that, switch the language through the menu and compare snapshots of the texts taken by
// Read().
class LanguageTest : public QObject {
    Q_OBJECT
  private slots:
    void init();
    void cleanup();
    void switchChangesEveryTextAndBack();
    void editedDescriptionIsLeftAlone();
    void storedChoiceAppliedAtStart_data();
    void storedChoiceAppliedAtStart();
    void nothingOverflows_data();
    void nothingOverflows();

  private:
    // The window is built on the factory of ports_, so it has to be gone before cleanup() runs.
    // Callers keep it in a local variable, which ends with the test function.
    std::unique_ptr<Form1> Start();
    // What the dialogue puts up: fault 0x53 seven times, its hint, its entry.
    void ShowFaults(Form1& w);
    // Everything a reader of the window meets, the three message boxes included.
    Texts Read(Form1& w);
    // Goes through the menu action, as a user would, so the handler that stores the choice runs as
    // well. The name must exist: a null result from findChild would be dereferenced.
    void Choose(Form1& w, UiLanguage lang) { w.findChild<QAction*>(ItemOf(lang))->trigger(); }

    std::unique_ptr<QTemporaryDir> settingsDir_;
    std::unique_ptr<WorkDir> dir_;
    std::unique_ptr<PtyPorts> ports_;
};

// The settings are pointed at a new temporary folder for each run. A language stored by one test
// therefore can't decide how the next one starts, and the settings of whoever runs the tests stay
// untouched.
void LanguageTest::init() {
    settingsDir_ = std::make_unique<QTemporaryDir>();
    // A QSettings built without arguments takes its format, path, organisation and application
    // name from these calls, so they must come before the first window or QSettings object.
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir_->path());
    QCoreApplication::setOrganizationName("vpdiag-window-tests");
    QCoreApplication::setApplicationName("language_test");
    // A made-up version that the about box must repeat at its start; the switch test reads it back
    // from QCoreApplication.
    QCoreApplication::setApplicationVersion("9.8.7+g1a2b3c4");
    dir_ = std::make_unique<WorkDir>();
    // Start-up reads port.ini. Without it the window reports an error in a message box, which only
    // storedChoiceAppliedAtStart wants.
    dir_->WritePortFile("Com1");
    ports_ = std::make_unique<PtyPorts>(std::set<std::string>{"Com1"});
}

// Takes things down in the reverse order of init().
void LanguageTest::cleanup() {
    ports_.reset();
    dir_.reset();
    settingsDir_.reset();
}

std::unique_ptr<Form1> LanguageTest::Start() {
    auto w = std::make_unique<Form1>(ports_->Factory());
    w->show();
    return w;
}

// Brings a fault to the window by the session's own route: the table is filled, one display tick
// shows it, and a click on its button puts the entry in Memo2. Tests that compare the hint or the
// entry call this first.
void LanguageTest::ShowFaults(Form1& w) {
    vpdiag::SharedState& st = w.session().State();
    {
        // The braces end the lock before FaultDisplayTick() is called, so the tick doesn't run
        // while this thread already holds the mutex.
        std::lock_guard lock(st.faultMutex);
        st.FaultTable.fill(0);
        // The first byte is the fault code and the second its count: 0x53 and 7 give the button
        // t53 a hint ending in 7. The zeros from fill() leave no other fault in the table.
        st.FaultTable[0] = kShownFault;
        st.FaultTable[1] = 7;
    }
    // Called directly, so the test needn't wait for a timer to bring the table to the window.
    w.session().FaultDisplayTick();
    w.findChild<QPushButton*>("t53")->click();
}

// Takes a snapshot keyed by object name or menu path, so that two languages can be compared key by
// key. It isn't passive: it opens three message boxes to read their texts. Memo2 is read before
// that, while it still holds what the caller put there.
Texts LanguageTest::Read(Form1& w) {
    Texts texts;
    texts["title"] = w.windowTitle();
    for (QAction* a : w.menuBar()->actions()) {
        if (a->menu()) {
            CollectMenu(a->menu(), a->menu()->objectName(), texts);
        } else {
            // A menu bar entry without a menu, such as Exit1, is keyed by its own name.
            texts[a->objectName()] = a->text();
        }
    }
    for (const char* name : {"Button3", "Button4", "Button1"})
        texts[name] = w.findChild<QPushButton*>(name)->text();
    texts["GroupBox2"] = w.findChild<QGroupBox*>("GroupBox2")->title();
    for (const char* name : {"status", "Label1", "Label2", "Label3", "Label4"})
        texts[name] = w.findChild<QLabel*>(name)->text();
    texts["t53 hint"] = w.findChild<QPushButton*>("t53")->toolTip();
    texts["Memo2"] = w.findChild<QPlainTextEdit*>("Memo2")->toPlainText();

    // No is the answer to the confirmation behind Button1, so taking a snapshot doesn't request
    // that the faults be cleared. The catcher must be in place before the first trigger, as a
    // message box would otherwise wait for a user.
    BoxCatcher boxes(QMessageBox::No);
    // The order of these three calls fixes the indexes used below: 0 is the connection box, 1 the
    // confirmation, 2 the about box.
    w.findChild<QAction*>("About1")->trigger();
    w.findChild<QPushButton*>("Button1")->click();
    w.findChild<QAction*>("AboutVpdiag1")->trigger();
    // With any other number of boxes the indexes would mean nothing. Their keys are then left out,
    // and the comparisons of box texts in the switch test fail on empty strings instead of reading
    // past the list.
    if (boxes.seen.size() == 3) {
        texts["connection box title"] = boxes.seen[0].title;
        texts["connection box"] = boxes.seen[0].text;
        texts["confirmation"] = boxes.seen[1].text;
        texts["about box title"] = boxes.seen[2].title;
        texts["about box"] = boxes.seen[2].text;
    }
    return texts;
}

// Walks one window from as specified to English, to Russian and back, taking a snapshot at each
// stop. One window is used throughout because the point is that a switch reaches texts already on
// display.
void LanguageTest::switchChangesEveryTextAndBack() {
    auto w = Start();
    ShowFaults(*w);
    auto* memo2 = w->findChild<QPlainTextEdit*>("Memo2");

    // The settings folder is new and holds no choice, so the window starts as specified and this
    // snapshot is the baseline for the rest.
    const Texts specified = Read(*w);
    // As specified is the tool's own text, byte for byte.
    QCOMPARE(specified["title"], QString("Diagnostics VR - VP diesel pumps"));
    // The trailing space is part of the text. English has "Start communication" without it, which
    // alone makes Button3 count as changed in the loop below.
    QCOMPARE(specified["Button3"], QString("Start communication "));
    QCOMPARE(specified["Label2"], QString("Bosch number  "));
    QCOMPARE(specified["N2"], QString("Настройки"));
    QCOMPARE(specified["t53 hint"], QString("Сетчик ошибок 7"));
    QCOMPARE(specified["Memo2"], QString::fromStdString(vpdiag::FaultCatalogueText(kShownFault)));
    // The K of "K-line" is the Cyrillic letter, written as an escape because it looks just like
    // the Latin one.
    QCOMPARE(specified["connection box"],
             QString("Контакт 6 масса, Контакт 7 +12 вольт, Контакт 9 \u041A-line"));
    QCOMPARE(specified["confirmation"], QString("Стереть ошибки в памяти блока управления?"));
    QVERIFY(specified["about box"].startsWith("vpdiag " + QCoreApplication::applicationVersion()));
    QVERIFY(specified["about box"].contains("GPL-3.0-or-later"));
    QVERIFY(specified["about box"].endsWith(vpdiag::presentation::kDefaultWebAddress));
    QCOMPARE(specified["Tools1"], QString("Tools"));
    QCOMPARE(specified["Tools1/Language1"], QString("Language"));

    Choose(*w, UiLanguage::kEnglish);
    const Texts english = Read(*w);
    // This must hold before the loop below means anything. Reading a missing key from a const QMap
    // gives an empty string, which differs from the old text and would pass for a translation.
    QCOMPARE(english.keys(), specified.keys());
    // Texts that are already what English says; every other one changes.
    const QStringList sameInEnglish{
        "Label1",  // "Original number"
        "Tools1",
        "Tools1/Language1",
        "Tools1/Language1/LanguageAsSpecified1",
        "Tools1/Language1/LanguageEnglish1",
        "Tools1/Language1/LanguageRussian1",
        "Tools1/AboutVpdiag1",
        "Tools1/Trace1",
        "Tools1/CheckAdapter1",
        "Tools1/SaveReport1",
        "Tools1/Print1",
        "Tools1/History1",
        "Tools1/Workshop1",
        "about box title",
        "about box",
        "Help1/Zelvansoftware1",  // the maker's name
        "N2/Com11",
        "N2/Com21",
        "N2/com31",
        "N2/Com41",  // port names
    };
    // The list only excuses a text from changing; it doesn't demand that it stay the same. A new
    // menu item or label is thus checked by itself, and belongs in the list only if its English
    // equals the specified text.
    for (auto it = specified.begin(); it != specified.end(); ++it) {
        if (sameInEnglish.contains(it.key())) continue;
        QVERIFY2(english[it.key()] != it.value(), qPrintable(it.key() + ": " + it.value()));
    }
    QCOMPARE(english["t53 hint"], QString("Fault count 7"));
    // There was no click after the switch, so the entry on display must have been rendered again
    // by the switch itself.
    QCOMPARE(english["Memo2"], QString::fromStdString(vpdiag::FaultCatalogueText(
                                   kShownFault, CatalogueLanguage::kEnglish)));
    QVERIFY(w->findChild<QAction*>("LanguageEnglish1")->isChecked());
    QVERIFY(!w->findChild<QAction*>("LanguageAsSpecified1")->isChecked());

    // "Проверка Ошибок" is re-rendered in place, and so is what comes after it.
    w->session().GetDisplay().SetText(vpdiag::Control::Memo2, "Проверка Ошибок");
    // The caller hands over the specified wording and the display shows it in the current
    // language.
    QCOMPARE(memo2->toPlainText(), QString("Checking for faults"));

    Choose(*w, UiLanguage::kRussian);
    // Memo2 shows English at this moment, yet the Russian wording appears. It differs from the
    // specified text in the small letter of the second word, so the two can't be confused here.
    QCOMPARE(memo2->toPlainText(), QString("Проверка ошибок"));
    // Memo2 holds the checking message by now; the click brings back the fault entry that the
    // comparison further down expects.
    w->findChild<QPushButton*>("t53")->click();
    const Texts russian = Read(*w);
    // Russian throughout: nothing left in English but the names of the languages
    // and of the maker.
    const QStringList sameInRussian{
        "Tools1/Language1/LanguageEnglish1",
        "Tools1/Language1/LanguageRussian1",
        "Help1/Zelvansoftware1",
        "N2/Com11",
        "N2/Com21",
        "N2/com31",
        "N2/Com41",
    };
    // The comparison is with the English snapshot, not the specified one. So even the menu entries
    // and the about box, which English shares with the specified texts, must change here.
    for (auto it = english.begin(); it != english.end(); ++it) {
        if (sameInRussian.contains(it.key())) continue;
        QVERIFY2(russian[it.key()] != it.value(), qPrintable(it.key() + ": " + it.value()));
    }
    QCOMPARE(russian["t53 hint"], QString("Счётчик ошибок 7"));
    QCOMPARE(russian["Memo2"], QString::fromStdString(vpdiag::FaultCatalogueText(
                                   kShownFault, CatalogueLanguage::kRussian)));
    QCOMPARE(QSettings().value(vpdiag::kLanguageKey).toString(), QString("ru"));

    Choose(*w, UiLanguage::kAsSpecified);
    // Comparing the whole map shows that no text keeps a trace of the two other languages, the
    // fault entry in Memo2 included.
    QCOMPARE(Read(*w), specified);
    // Going back is stored as a choice of its own; the key isn't removed.
    QCOMPARE(QSettings().value(vpdiag::kLanguageKey).toString(), QString("as-specified"));
    w->session().GetDisplay().SetText(vpdiag::Control::Memo2, "Проверка Ошибок");
    QCOMPARE(memo2->toPlainText(), QString("Проверка Ошибок"));
}

// A switch may replace the text of Memo2 only while it is what the window put there. One appended
// line is enough to make it the user's text, which must survive until the user asks for an entry
// again.
void LanguageTest::editedDescriptionIsLeftAlone() {
    auto w = Start();
    ShowFaults(*w);
    auto* memo2 = w->findChild<QPlainTextEdit*>("Memo2");
    memo2->appendPlainText("mechanic's note");
    // Taken after the note is added, so the comparison covers the old entry and the note together.
    const QString edited = memo2->toPlainText();
    Choose(*w, UiLanguage::kEnglish);
    QCOMPARE(memo2->toPlainText(), edited);
    // A new click shows the entry in the new language.
    w->findChild<QPushButton*>("t53")->click();
    QCOMPARE(memo2->toPlainText(), QString::fromStdString(vpdiag::FaultCatalogueText(
                                       kShownFault, CatalogueLanguage::kEnglish)));
}

// Each row gives the stored value, the menu item that must be ticked, and two texts that show the
// language in force. An unknown value such as "de" must behave just like no value.
void LanguageTest::storedChoiceAppliedAtStart_data() {
    QTest::addColumn<QString>("stored");  // empty: none
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("button3");
    QTest::addColumn<QString>("box");  // the start-up error without port.ini

    QTest::newRow("none") << ""
                          << "LanguageAsSpecified1"
                          << "Start communication "
                          << "Cannot open file port.ini.";
    QTest::newRow("as-specified") << "as-specified"
                                  << "LanguageAsSpecified1"
                                  << "Start communication "
                                  << "Cannot open file port.ini.";
    QTest::newRow("en") << "en"
                        << "LanguageEnglish1"
                        << "Start communication"
                        << "Cannot open file port.ini.";
    QTest::newRow("ru") << "ru"
                        << "LanguageRussian1"
                        << "Установить связь"
                        << "Не удалось открыть файл port.ini.";
    QTest::newRow("unknown value") << "de"
                                   << "LanguageAsSpecified1"
                                   << "Start communication "
                                   << "Cannot open file port.ini.";
}

void LanguageTest::storedChoiceAppliedAtStart() {
    QFETCH(QString, stored);
    QFETCH(QString, item);
    QFETCH(QString, button3);
    QFETCH(QString, box);
    // For the empty string the key isn't written at all, so the row "none" tests a missing key and
    // not a stored empty value.
    if (!stored.isEmpty()) QSettings().setValue(vpdiag::kLanguageKey, stored);
    // Provokes an error during start-up. Its box appears while the window is being built, so the
    // Russian row passes only if the stored language is in force before port.ini is opened.
    QFile::remove("port.ini");

    // Must exist before the window, because the box is put up from within the constructor.
    BoxCatcher boxes;
    Form1 w(ports_->Factory());
    QCOMPARE(boxes.seen.size(), 1);
    QCOMPARE(boxes.seen[0].text, box);
    QCOMPARE(w.findChild<QPushButton*>("Button3")->text(), button3);
    QVERIFY(w.findChild<QAction*>(item)->isChecked());
    int checked = 0;
    // Each ticked item adds 1, so a sum of 1 together with the check above means that the expected
    // item is ticked and no other.
    for (QAction* a : w.findChild<QMenu*>("Language1")->actions()) checked += a->isChecked();
    QCOMPARE(checked, 1);
}

// The row names also end up in the names of the pictures, as in window-ru.png, so they must be
// usable in a file name.
void LanguageTest::nothingOverflows_data() {
    QTest::addColumn<UiLanguage>("lang");
    QTest::newRow("as-specified") << UiLanguage::kAsSpecified;
    QTest::newRow("en") << UiLanguage::kEnglish;
    QTest::newRow("ru") << UiLanguage::kRussian;
}

void LanguageTest::nothingOverflows() {
    QFETCH(UiLanguage, lang);
    auto w = Start();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    // Everything below compares text widths with fixed pixel sizes. At another resolution the
    // results would say nothing about the layout, so the test stops here.
    QCOMPARE(w->logicalDpiX(), 96);
    Choose(*w, lang);
    ShowFaults(*w);
    // Neither longer texts nor the faults may make the window grow.
    QCOMPARE(w->size(), QSize(610, 495));

    // Push buttons: the text between the style's frames, with the margins the
    // style asks for when it sizes a button. The fault buttons are 25 pixels
    // square and carry a code: their text need only clear the frames.
    QList<QPushButton*> buttons;
    // The command buttons go in first, as the loop below tells them from the fault buttons by
    // index.
    for (const char* name : {"Button3", "Button4", "Button1"})
        buttons << w->findChild<QPushButton*>(name);
    const int commandButtons = buttons.size();
    // Base 16 gives lower-case digits, matching the object names: 0x50 becomes "t50" and 0x5A
    // becomes "t5a".
    for (int code = 0x50; code <= 0x5E; ++code)
        buttons << w->findChild<QPushButton*>(QString("t%1").arg(code, 2, 16));
    for (int i = 0; i < buttons.size(); ++i) {
        QPushButton* b = buttons[i];
        const QStyle* s = b->style();
        // The frame counts on both sides, the button margin once. With a frame of 2 and a margin
        // of 6, a command button gives up 10 pixels and a fault button 4.
        int margins = 2 * s->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, b);
        if (i < commandButtons) margins += s->pixelMetric(QStyle::PM_ButtonMargin, nullptr, b);
        const int needed = b->fontMetrics().horizontalAdvance(b->text()) + margins;
        QVERIFY2(needed <= b->width(), qPrintable(QString("%1 \"%2\" needs %3 of %4")
                                                      .arg(b->objectName(), b->text())
                                                      .arg(needed)
                                                      .arg(b->width())));
    }
    // Labels: the text inside the frame, and the caption clear of its neighbour.
    for (const char* name : {"status", "Label1", "Label2", "Label3", "Label4"}) {
        auto* l = w->findChild<QLabel*>(name);
        // QLabel reports an indent of -1 when none is set, and qMax keeps that from shrinking the
        // need. With a frame of 1 and no margin, the text needs its own width plus 2.
        const int needed = l->fontMetrics().horizontalAdvance(l->text()) + 2 * l->frameWidth() +
                           2 * l->margin() + qMax(l->indent(), 0);
        QVERIFY2(needed <= l->width(), qPrintable(QString("%1 \"%2\" needs %3 of %4")
                                                      .arg(name, l->text())
                                                      .arg(needed)
                                                      .arg(l->width())));
        // right() is the last column inside the rectangle, x + width - 1, so "less than the
        // parent's width" still allows a label that ends flush with the edge.
        QVERIFY2(l->geometry().right() < l->parentWidget()->width(), name);
    }
    const auto* label1 = w->findChild<QLabel*>("Label1");
    const auto* label2 = w->findChild<QLabel*>("Label2");
    QVERIFY(label1->geometry().right() < w->findChild<QLabel*>("Label4")->x());
    QVERIFY(label2->geometry().right() < w->findChild<QLabel*>("Label3")->x());
    // The group box's title, from its own text rectangle.
    auto* box = w->findChild<QGroupBox*>("GroupBox2");
    QStyleOptionGroupBox option;
    // initFrom() copies the general state of the widget, such as its rectangle and font metrics,
    // but not what belongs to a group box. Title and subcontrols are therefore set by hand before
    // the style is asked.
    option.initFrom(box);
    option.text = box->title();
    option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
    const QRect label =
        box->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box);
    // Uses the full width of the title rather than that of the rectangle, so a rectangle trimmed
    // to the box can't hide a title that is too long.
    QVERIFY(label.left() + box->fontMetrics().horizontalAdvance(box->title()) <= box->width());
    // The menu bar holds every menu on one row, none pushed into an overflow.
    QMenuBar* bar = w->menuBar();
    for (QAction* a : bar->actions()) {
        const QRect r = bar->actionGeometry(a);
        // A menu wrapped to a second row would start in the lower half of the bar. In a bar 22
        // pixels high, the top must lie below 12.
        QVERIFY2(r.right() < bar->width() && r.top() < bar->height() / 2 + 1,
                 qPrintable(a->text()));
    }

    // A picture of each language, to look at: VPDIAG_SCREENSHOTS names a folder
    // to keep them in, else they go with the test's temporary folder.
    QTemporaryDir shots;
    const QString folder = qEnvironmentVariableIsSet("VPDIAG_SCREENSHOTS")
                               ? qEnvironmentVariable("VPDIAG_SCREENSHOTS")
                               : shots.path();
    const QString file = folder + "/window-" + QTest::currentDataTag() + ".png";
    // save() returns false if the picture can't be written, so a VPDIAG_SCREENSHOTS folder that
    // doesn't exist fails the test.
    QVERIFY(w->grab().save(file));
}

// Supplies main() with a QApplication. The class is declared in a .cpp file, so the moc output has
// to be included below it.
QTEST_MAIN(LanguageTest)
#include "language_test.moc"
