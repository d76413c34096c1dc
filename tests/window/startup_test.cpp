// Start-up with the port file, the default error box, and the port menu.
#include <QAction>
#include <QFileInfo>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>
#include <memory>

#include "app/error_box.h"
#include "app/form1.h"
#include "clock/virtual_clock.h"
#include "window_test_support.h"

using vpdiag::Form1;
using vpdiag::testing::BoxCatcher;
using vpdiag::testing::PtyPorts;
using vpdiag::testing::WorkDir;

namespace {

// Builds the main window over a scratch port.ini and pseudo ports, then checks what start-up and
// the port menu leave behind. Each window test sets up a work folder, a list of names that open
// and a catcher for message boxes before it creates the window, because the constructor already
// reads the file, opens the port and may raise a box. The tests then trigger menu items and
// compare the ticks, the file, the hidden text box, the names asked for and the session's port.
// Table-driven tests take their rows from the matching _data slot.
const QStringList kPortItems = {"Com11", "Com21", "com31", "Com41"};

// Object names of the port items that carry a tick.
QStringList Ticked(Form1& w) {
    // Names come out in menu order. An item without an object name is given by its text, so such
    // an item can still be told apart.
    QStringList ticked;
    for (QAction* a : w.findChild<QMenu*>("N2")->actions()) {
        if (a->isChecked()) ticked << (a->objectName().isEmpty() ? a->text() : a->objectName());
    }
    return ticked;
}

// The name must be that of a QPlainTextEdit in the window, since the result of the search is used
// directly.
QString Text(Form1& w, const char* name) {
    return w.findChild<QPlainTextEdit*>(name)->toPlainText();
}

}  // namespace

class StartupTest : public QObject {
    Q_OBJECT
  private slots:
    void programTitle_data();
    void programTitle();
    void startup_data();
    void startup();
    void choosePort();
    void sameChoiceReopens();
    void choiceWithPortClosed();
    void unwritablePortFile_data();
    void unwritablePortFile();
    void demoItemKeepsTickAcrossRebuilds();

  private:
    // Opens "Com1" at start; every other name on the menu opens too.
    std::unique_ptr<Form1> StartOnCom1(WorkDir& dir, PtyPorts& ports, BoxCatcher& boxes);
    // The port's 300 ms pass at once.
    vpdiag::VirtualClock clock_;
};

// The rows fix the rule: the folder is dropped, the name ends at its first dot, the first letter
// keeps its case and the rest goes to lower case. So "/opt/VPDIAG.EXE" gives "Vpdiag", while
// "vpdiag" stays as it is.
void StartupTest::programTitle_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("title");
    QTest::newRow("plain") << "/usr/bin/vpdiag"
                           << "vpdiag";
    QTest::newRow("upper case with extension") << "/opt/VPDIAG.EXE"
                                               << "Vpdiag";
    QTest::newRow("first dot ends it") << "/x/My.Tool.exe"
                                       << "My";
    QTest::newRow("mixed") << "DiagVP"
                           << "Diagvp";
}

void StartupTest::programTitle() {
    QFETCH(QString, path);
    QFETCH(QString, title);
    QCOMPARE(vpdiag::ProgramTitleFor(path), title);
}

void StartupTest::startup_data() {
    QTest::addColumn<bool>("fileExists");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("box");  // empty: none
    QTest::addColumn<QStringList>("ticked");
    QTest::addColumn<QStringList>("asked");
    QTest::addColumn<bool>("connected");

    // With no file there is no name to open, so the list of names asked for stays empty.
    QTest::newRow("no port.ini") << false << QByteArray() << "Cannot open file port.ini."
                                 << QStringList() << QStringList() << false;
    QTest::newRow("CR LF and more lines") << true << QByteArray("Com3\r\nCom1\r\n") << QString()
                                          << QStringList{"com31"} << QStringList{"Com3"} << true;
    QTest::newRow("LF only") << true << QByteArray("Com2\nCom1\n") << QString()
                             << QStringList{"Com21"} << QStringList{"Com2"} << true;
    QTest::newRow("CR only") << true << QByteArray("Com4\rCom1") << QString()
                             << QStringList{"Com41"} << QStringList{"Com4"} << true;
    // The name goes to the port factory exactly as written, while the tick needs the same letter
    // case as the menu's name.
    QTest::newRow("other letter case opens, ticks nothing")
        << true << QByteArray("COM3") << QString() << QStringList() << QStringList{"COM3"} << true;
    // An empty file still leads to one attempt, with an empty name, and that attempt fails. The
    // missing file above differs in both the box and the attempt.
    QTest::newRow("empty file") << true << QByteArray()
                                << "Unable to open com port (win error code: 2)" << QStringList()
                                << QStringList{""} << false;
    // The tick follows the file's first line, not the outcome of opening the port.
    QTest::newRow("port that fails still ticked")
        << true << QByteArray("Com1") << "Unable to open com port (win error code: 2)"
        << QStringList{"Com11"} << QStringList{"Com1"} << false;
}

void StartupTest::startup() {
    QFETCH(bool, fileExists);
    QFETCH(QByteArray, content);
    QFETCH(QString, box);
    QFETCH(QStringList, ticked);
    QFETCH(QStringList, asked);
    QFETCH(bool, connected);

    WorkDir dir;
    if (fileExists) dir.WritePortFile(content);
    // Com1 is left out so that the row for a failing port fails. COM3 stands beside Com3 for the
    // row with the other letter case.
    PtyPorts ports({"Com2", "Com3", "Com4", "COM3"});
    BoxCatcher boxes;
    Form1 w(ports.Factory(), clock_);

    // Any box came up inside the constructor, before the window could be shown.
    if (box.isEmpty()) {
        QVERIFY(boxes.seen.isEmpty());
    } else {
        QCOMPARE(boxes.seen.size(), 1);
        QCOMPARE(boxes.seen[0].text, box);
        QCOMPARE(boxes.seen[0].title, vpdiag::ProgramTitle());
        QCOMPARE(boxes.seen[0].icon, QMessageBox::Critical);
        QCOMPARE(boxes.seen[0].buttons, 1);
    }
    QCOMPARE(Ticked(w), ticked);
    QStringList askedNames;
    for (const auto& n : ports.Asked()) askedNames << QString::fromStdString(n);
    QCOMPARE(askedNames, asked);
    QCOMPARE(w.session().Port().Connected(), connected);
    // "Check for errors" is shown only when start-up got through.
    QCOMPARE(!w.findChild<QPushButton*>("Button4")->isHidden(), box.isEmpty());
    // Even with the port open the button starts disabled. The window is not shown in this test, so
    // visibility is judged by isHidden, which tells an explicit hide from a parent not yet shown.
    QVERIFY(!w.findChild<QPushButton*>("Button4")->isEnabled());
    // The hidden text box holds the whole file as read, line by line.
    if (fileExists) {
        // CR LF must be replaced first; otherwise "Com3\r\nCom1" would turn into two line breaks
        // instead of one.
        QCOMPARE(Text(w, "memo").toUtf8(),
                 QByteArray(content).replace("\r\n", "\n").replace('\r', '\n'));
    }
    // This block is expected in every row, whether or not the port opened; the count below depends
    // on the outcome, 3 after a clean start and 0 after a box.
    QCOMPARE(w.session().State().PendingBlock.Copy(),
             vpdiag::ByteString<255>::Of(vpdiag::kTitleAck));
    QCOMPARE(w.session().State().SyncWindow.Load().count, box.isEmpty() ? 3 : 0);
}

// Returns null if a box came up or the port is not open, and the caller's QVERIFY then ends the
// test. The window works with the caller's ports and boxes, so callers declare those first and
// they outlive it.
std::unique_ptr<Form1> StartupTest::StartOnCom1(WorkDir& dir, PtyPorts& ports, BoxCatcher& boxes) {
    dir.WritePortFile("Com1");
    auto w = std::make_unique<Form1>(ports.Factory(), clock_);
    if (!boxes.seen.isEmpty() || !w->session().Port().Connected()) return nullptr;
    return w;
}

void StartupTest::choosePort() {
    WorkDir dir;
    PtyPorts ports({"Com1", "Com2", "Com3", "Com4"});
    BoxCatcher boxes;
    auto w = StartOnCom1(dir, ports, boxes);
    QVERIFY(w);
    QCOMPARE(Ticked(*w), QStringList{"Com11"});

    w->findChild<QAction*>("Com21")->trigger();

    QVERIFY(boxes.seen.isEmpty());
    QCOMPARE(dir.ReadPortFile(), QByteArray("Com2"));
    QCOMPARE(Ticked(*w), QStringList{"Com21"});
    QCOMPARE(Text(*w, "memo"), QString("Com2"));
    // One attempt at start and one for the choice: picking an item opens the port once.
    QCOMPARE(ports.Asked(), (std::vector<std::string>{"Com1", "Com2"}));
    QCOMPARE(w->session().Port().Port(), std::string("Com2"));
    QVERIFY(w->session().Port().Connected());
}

void StartupTest::sameChoiceReopens() {
    WorkDir dir;
    PtyPorts ports({"Com1", "Com2"});
    BoxCatcher boxes;
    auto w = StartOnCom1(dir, ports, boxes);
    QVERIFY(w);
    auto* memo2 = w->findChild<QPlainTextEdit*>("Memo2");

    for (int round = 1; round <= 2; ++round) {
        // Text is put in before each choice so that the clearing by the reopening can be seen.
        memo2->setPlainText("left over");
        w->findChild<QAction*>("Com21")->trigger();
        QCOMPARE(ports.TimesAsked("Com2"), round);
        QCOMPARE(memo2->toPlainText(), QString());
        QVERIFY(w->session().Port().Connected());
        // Triggering a plain checkable action flips its tick, so the second round would show an
        // item losing its tick on being chosen again.
        QCOMPARE(Ticked(*w), QStringList{"Com21"});
    }
    QVERIFY(boxes.seen.isEmpty());
}

void StartupTest::choiceWithPortClosed() {
    WorkDir dir;
    PtyPorts ports({"Com4"});
    BoxCatcher boxes;
    Form1 w(ports.Factory(), clock_);
    QCOMPARE(boxes.seen.size(), 1);  // no port.ini
    QVERIFY(!w.session().Port().Connected());

    w.findChild<QAction*>("Com41")->trigger();

    // Still the one box from start-up: the choice creates the missing file and opens the port
    // without a further message.
    QCOMPARE(boxes.seen.size(), 1);
    QCOMPARE(dir.ReadPortFile(), QByteArray("Com4"));
    QVERIFY(w.session().Port().Connected());
    QCOMPARE(w.session().Port().Port(), std::string("Com4"));
    QCOMPARE(Ticked(w), QStringList{"Com41"});
    // A start-up that failed leaves "Check for errors" hidden for the run.
    QVERIFY(w.findChild<QPushButton*>("Button4")->isHidden());
}

void StartupTest::unwritablePortFile_data() {
    QTest::addColumn<bool>("portFileIsFolder");
    QTest::newRow("port.ini is a folder") << true;
    QTest::newRow("read-only working directory") << false;
}

void StartupTest::unwritablePortFile() {
    QFETCH(bool, portFileIsFolder);
    WorkDir dir;
    PtyPorts ports({"Com1", "Com2"});
    BoxCatcher boxes;
    auto w = StartOnCom1(dir, ports, boxes);
    QVERIFY(w);

    if (portFileIsFolder) {
        // The file has to go first, as a folder cannot be made under a name already taken.
        QVERIFY(QFile::remove(dir.path() + "/port.ini"));
        QVERIFY(QDir(dir.path()).mkdir("port.ini"));
    } else {
        // Neither the folder nor port.ini may be written (a port.ini that may
        // be written is written in place).
        if (::geteuid() == 0) QSKIP("root writes into a read-only directory");
        QVERIFY(QFile::setPermissions(dir.path() + "/port.ini", QFile::ReadOwner));
        // Read and execute rights stay, so port.ini can still be found and read while new entries
        // are refused.
        QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner));
    }

    w->findChild<QAction*>("Com21")->trigger();
    // Rights are given back before the first check, because a failing check returns at once and
    // would leave a folder whose contents cannot be deleted.
    if (!portFileIsFolder)
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    QCOMPARE(boxes.seen.size(), 1);
    QCOMPARE(boxes.seen[0].text, QString("Cannot create file port.ini."));
    QCOMPARE(boxes.seen[0].icon, QMessageBox::Critical);
    // The choice shows; the line stays where it was.
    QCOMPARE(Ticked(*w), QStringList{"Com21"});
    QCOMPARE(Text(*w, "memo"), QString("Com2"));
    QVERIFY(w->session().Port().Connected());
    QCOMPARE(w->session().Port().Port(), std::string("Com1"));
    // The failed write stops the change before the new port is even tried.
    QCOMPARE(ports.TimesAsked("Com2"), 0);
    if (portFileIsFolder) {
        QVERIFY(QFileInfo(dir.path() + "/port.ini").isDir());
    } else {
        QCOMPARE(dir.ReadPortFile(), QByteArray("Com1"));
    }
    // Nothing of the failed write is left behind.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(),
             portFileIsFolder ? 0 : 1);
}

void StartupTest::demoItemKeepsTickAcrossRebuilds() {
    WorkDir dir;
    PtyPorts ports({"Com1", "Demo"});
    BoxCatcher boxes;
    auto w = StartOnCom1(dir, ports, boxes);
    QVERIFY(w);
    auto* menu = w->findChild<QMenu*>("N2");
    // Emitting the signal by hand has the menu fill its list without being opened on screen.
    emit menu->aboutToShow();

    QList<QAction*> items = menu->actions();
    // Four fixed items, the separator at index 4 and at least one item after it make six; the
    // check also guards the index below.
    QVERIFY(items.size() >= 6);
    QCOMPARE(items[4]->isSeparator(), true);
    QAction* demo = items.last();
    QCOMPARE(demo->text(), QString("Demo"));
    QVERIFY(!demo->isChecked());

    demo->trigger();
    QVERIFY(boxes.seen.isEmpty());
    QCOMPARE(dir.ReadPortFile(), QByteArray("Demo"));
    QCOMPARE(w->session().Port().Port(), std::string("Demo"));
    QCOMPARE(Ticked(*w), QStringList{"Demo"});

    // A tick kept only on the old action would be lost here, so it has to be set again from the
    // current choice. The item is looked up anew afterwards instead of through the earlier
    // pointer.
    emit menu->aboutToShow();  // the list is built afresh
    QCOMPARE(Ticked(*w), QStringList{"Demo"});
    QCOMPARE(menu->actions().last()->text(), QString("Demo"));

    // Going back to a fixed item must also take the tick off the added one.
    w->findChild<QAction*>("Com11")->trigger();
    QCOMPARE(Ticked(*w), QStringList{"Com11"});
}

QTEST_MAIN(StartupTest)
#include "startup_test.moc"
