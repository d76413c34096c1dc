// The window's readings against the built-in demo unit, in real time: each
// completed piece of a reading in the history, a report of it as PDF read
// back as the customer would, and a history that cannot be written.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>

#include "app/form1.h"
#include "app/readings.h"
#include "app/workshop_settings.h"
#include "faults/catalogue.h"
#include "history/history_store.h"
#include "settings/settings.h"
#include "sim/demo_transport.h"
#include "window_test_support.h"

using namespace vpdiag;
using namespace vpdiag::testing;

namespace {
// Only a guard against hanging: the dialogue runs in real time.
constexpr int kHangGuardMs = 20000;

QPushButton* Button(Form1& w, const char* name) { return w.findChild<QPushButton*>(name); }

// The history's events of one kind, newest first, as the History window reads them.
std::vector<HistoryEvent> EventsOf(ReadingsController& readings, EventKind kind) {
    std::vector<HistoryEvent> found;
    HistoryStore* store = readings.History();
    if (!store) return found;
    std::string error;
    for (HistoryEvent& e : store->Events({}, 100, 0, &error)) {
        if (e.kind == kind) found.push_back(std::move(e));
    }
    return found;
}

std::vector<HistoryFaultCount> Sorted(std::vector<HistoryFaultCount> faults) {
    std::sort(faults.begin(), faults.end(),
              [](const auto& a, const auto& b) { return a.code < b.code; });
    return faults;
}
}  // namespace

class ReadingsTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() {
        // Nothing of the user's own: the settings and the history live here.
        QVERIFY(home_.isValid());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home_.filePath(QStringLiteral("config"))));
        qputenv("XDG_DATA_HOME", QFile::encodeName(home_.filePath(QStringLiteral("data"))));
        QCoreApplication::setOrganizationName(QStringLiteral("Zelvan software"));
        QCoreApplication::setApplicationName(QStringLiteral("vpdiag"));
    }

    void aReadingGoesToTheHistoryAndIntoAReport() {
        WorkDir dir;
        dir.WritePortFile("Demo");
        const vpsim::Scenario scenario = vpsim::DemoScenario();
        Form1 w(DemoAwareTransportFactory(scenario));
        w.show();
        ReadingsController& readings = w.readings();

        // The entries come first in the menu after "Помощь".
        const QList<QAction*> top = w.menuBar()->actions();
        QVERIFY(top.last()->menu());
        QCOMPARE(top.last()->menu()->objectName(), QStringLiteral("Tools1"));
        QCOMPARE(top[top.size() - 2]->menu()->objectName(), QStringLiteral("Help1"));
        const QList<QAction*> tools = top.last()->menu()->actions();
        QStringList names;
        for (int i = 0; i < 4; ++i) names << tools.value(i)->objectName();
        QCOMPARE(names, (QStringList{"SaveReport1", "Print1", "History1", "Workshop1"}));
        QVERIFY(tools.value(4)->isSeparator());

        QTest::mouseClick(Button(w, "Button3"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(EventsOf(readings, EventKind::Identification).size(), size_t{1},
                                  kHangGuardMs);
        const HistoryEvent ident = EventsOf(readings, EventKind::Identification).front();
        QCOMPARE(ident.originalNumber, scenario.originalNumber);
        QCOMPARE(ident.serialNumber, scenario.serialNumber);
        QCOMPARE(ident.idNumber, scenario.idNumber);
        QCOMPARE(ident.boschNumber, scenario.boschNumber);
        QCOMPARE(ident.port, std::string("Demo"));
        QVERIFY(!ident.portDescription.empty());

        QTest::mouseClick(Button(w, "Button4"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(EventsOf(readings, EventKind::Faults).size(), size_t{1},
                                  kHangGuardMs);
        std::vector<HistoryFaultCount> expected;
        for (const auto& f : scenario.faults) expected.push_back({f.code, f.count});
        QVERIFY(Sorted(EventsOf(readings, EventKind::Faults).front().faults) == Sorted(expected));

        {
            BoxCatcher yes(QMessageBox::Yes);
            QTest::mouseClick(Button(w, "Button1"), Qt::LeftButton);
            QCOMPARE(yes.seen.size(), 1);
        }
        QTRY_COMPARE_WITH_TIMEOUT(EventsOf(readings, EventKind::Clear).size(), size_t{1},
                                  kHangGuardMs);
        // One dialogue, one session: the History window opens it as one reading.
        const HistoryEvent clear = EventsOf(readings, EventKind::Clear).front();
        QCOMPARE(clear.sessionKey, ident.sessionKey);
        QCOMPARE(EventsOf(readings, EventKind::Faults).front().sessionKey, ident.sessionKey);
        QCOMPARE(clear.serialNumber, scenario.serialNumber);
        QVERIFY(readings.Problem().isEmpty());

        // "Save report…" with the workshop's header and a job note.
        {
            QSettings settings;
            SaveWorkshop(settings, {"Pump Works Ltd", "1 Bench Road"});
        }
        const QString pdf = dir.path() + QStringLiteral("/report.pdf");
        readings.SetReportChooser([&](const Reading&) {
            return ReadingsController::ReportChoice{pdf, {"Ivanov", "MTZ-82", "AB 1234"}};
        });
        w.findChild<QAction*>(QStringLiteral("SaveReport1"))->trigger();
        QVERIFY(QFile::exists(pdf));
        QProcess text;
        // -layout keeps each table row on one line; the blanks between words
        // are the page's, so both sides are compared with blanks collapsed.
        text.start(QStringLiteral("pdftotext"),
                   {QStringLiteral("-layout"), QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf,
                    QStringLiteral("-")});
        QVERIFY2(text.waitForFinished(60000), "pdftotext (poppler-utils) missing?");
        QCOMPARE(text.exitCode(), 0);
        const QString out = QString::fromUtf8(text.readAllStandardOutput()).simplified();
        QStringList wanted{QString::fromStdString(scenario.originalNumber),
                           QString::fromStdString(scenario.serialNumber),
                           QString::fromStdString(scenario.idNumber),
                           QString::fromStdString(scenario.boschNumber),
                           QStringLiteral("Pump Works Ltd"),
                           QStringLiteral("Ivanov"),
                           QStringLiteral("AB 1234")};
        for (const auto& f : scenario.faults) {
            wanted << QStringLiteral("Fault %1").arg(QString::fromStdString(FaultCodeText(f.code)))
                   << QStringLiteral("Occurrences: %1").arg(f.count)
                   // The description's first line: the catalogue's heading of the entry.
                   << QString::fromStdString(FaultCatalogue(f.code).front()).trimmed();
        }
        for (const QString& s : wanted) {
            QVERIFY2(out.contains(s.simplified()), qPrintable(s + " not in:\n" + out));
        }
    }

    // A unit that keeps 0x56 twice and holds a code without a button: the
    // history gets one row per code (before, the second 0x56 broke the
    // history's key and the whole fault answer was lost), and the status
    // line names the code the buttons cannot show.
    void aCodeSentTwiceAndACodeWithoutAButtonReachTheHistory() {
        WorkDir dir;
        dir.WritePortFile("Demo");
        vpsim::Scenario scenario = vpsim::DemoScenario();
        scenario.faults = {{0x56, 2}, {0x5A, 1}, {0x56, 7}, {0x60, 1}};
        Form1 w(DemoAwareTransportFactory(scenario));
        w.show();
        ReadingsController& readings = w.readings();
        const std::size_t before = EventsOf(readings, EventKind::Faults).size();

        QTest::mouseClick(Button(w, "Button3"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(Button(w, "Button4")->isEnabled(), kHangGuardMs);
        QTest::mouseClick(Button(w, "Button4"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(EventsOf(readings, EventKind::Faults).size(), before + 1,
                                  kHangGuardMs);
        QVERIFY2(readings.Problem().isEmpty(), qPrintable(readings.Problem()));
        const std::vector<HistoryFaultCount> rows =
            EventsOf(readings, EventKind::Faults).front().faults;
        QVERIFY(Sorted(rows) == (std::vector<HistoryFaultCount>{{0x56, 7}, {0x5A, 1}, {0x60, 1}}));

        // The buttons as they always were: one per code, the later count.
        QTRY_COMPARE_WITH_TIMEOUT(Button(w, "t56")->toolTip(), QStringLiteral("Сетчик ошибок 7"),
                                  kHangGuardMs);
        QVERIFY(Button(w, "t5a")->isVisible());
        const QString status = w.findChild<QLabel*>("LinkStatus1")->toolTip();
        QVERIFY2(status.contains(QStringLiteral("no button for: 0x60")), qPrintable(status));
        const Reading reading = readings.CurrentReading();
        QVERIFY(reading.faults.has_value());
        QCOMPARE(reading.faults->size(), size_t{3});
        QCOMPARE(reading.faults->back().description, std::string("Unknown fault code 0x60"));
    }

    void aHistoryThatCannotBeWrittenLeavesTheDialogueGoingOn() {
        // Where the history's folder would be, a plain file: no folder can be
        // made there, whoever runs the test.
        QTemporaryDir data;
        QFile blocker(data.filePath(QStringLiteral("Zelvan software")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));

        WorkDir dir;
        dir.WritePortFile("Demo");
        Form1 w(DemoAwareTransportFactory(vpsim::DemoScenario()));
        w.show();
        QTest::mouseClick(Button(w, "Button3"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!w.readings().Problem().isEmpty(), kHangGuardMs);
        auto* box = w.findChild<QMessageBox*>(QStringLiteral("historyProblem"));
        QVERIFY(box);
        QVERIFY(box->isVisible());
        QVERIFY(!box->isModal());
        QVERIFY(box->text().contains(QStringLiteral("Zelvan software")));
        QCOMPARE(w.findChild<QLabel*>("Id_b")->text(),
                 QString::fromStdString(vpsim::DemoScenario().boschNumber));

        // The dialogue goes on, and the reading can still be reported.
        QTest::mouseClick(Button(w, "Button4"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(Button(w, "t52")->toolTip(), QStringLiteral("Сетчик ошибок 12"),
                                  kHangGuardMs);
        QTRY_VERIFY_WITH_TIMEOUT(w.readings().CurrentReading().faults.has_value(), kHangGuardMs);
        QCOMPARE(w.readings().CurrentReading().faults->size(), size_t{3});
        // One box, however many pieces failed.
        QCOMPARE(w.findChildren<QMessageBox*>(QStringLiteral("historyProblem")).size(), 1);
        qputenv("XDG_DATA_HOME", QFile::encodeName(home_.filePath(QStringLiteral("data"))));
    }

    // A history server that takes the connection and never answers: the
    // window goes on while the history's thread waits for it (before, the UI
    // thread itself waited out the connect time-out at every reading).
    void aServerThatNeverAnswersDoesNotHoldTheWindow() {
        const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        QVERIFY(listener >= 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        QCOMPARE(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        QCOMPARE(::listen(listener, 16), 0);
        QCOMPARE(::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len), 0);
        std::vector<int> taken;
        const auto attempts = [&] {
            for (int fd; (fd = ::accept(listener, nullptr, nullptr)) >= 0;) taken.push_back(fd);
            return taken.size();
        };
        {
            // The window's settings file, written as the command line writes it.
            SettingsFile settings(QFile::encodeName(QSettings().fileName()).toStdString());
            QVERIFY(SaveHistoryServer(settings,
                                      {"127.0.0.1", ntohs(addr.sin_port), "vpdiag", "nobody", {}}));
        }

        WorkDir dir;
        dir.WritePortFile("Demo");
        const vpsim::Scenario scenario = vpsim::DemoScenario();
        Form1 w(DemoAwareTransportFactory(scenario));
        w.show();
        QTest::mouseClick(Button(w, "Button3"), Qt::LeftButton);
        // The identification is being written: the server has the connection.
        QTRY_VERIFY_WITH_TIMEOUT(attempts() >= 1, kHangGuardMs);
        // Meanwhile the window is free: it checks this while the history's
        // connection still waits for the server (the client has not hung up),
        // the write's outcome has not come, and the dialogue goes on.
        const auto waiting = [](int fd) {
            char bytes[256];
            ssize_t n;
            while ((n = ::recv(fd, bytes, sizeof bytes, MSG_DONTWAIT)) > 0) {
            }
            return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
        };
        QVERIFY(waiting(taken.front()));
        QVERIFY2(w.readings().Problem().isEmpty(), qPrintable(w.readings().Problem()));
        QTRY_COMPARE_WITH_TIMEOUT(w.findChild<QLabel*>("Id_b")->text(),
                                  QString::fromStdString(scenario.boschNumber), kHangGuardMs);
        QVERIFY(Button(w, "Button4")->isEnabled());
        // Then the write gives up on the server and queues the reading.
        QTRY_VERIFY_WITH_TIMEOUT(
            w.readings().Problem().contains(QLatin1String("kept on this computer")), kHangGuardMs);

        for (int fd : taken) ::close(fd);
        ::close(listener);
        QSettings().remove(QStringLiteral("history"));
    }

  private:
    QTemporaryDir home_;
};

QTEST_MAIN(ReadingsTest)
#include "readings_test.moc"
