// The status line below Memo2, the protocol trace window, errors raised on
// the link thread, the unit's texts shown as plain text, and port.ini in a
// folder that cannot be written.
#include <sys/fsuid.h>
#include <unistd.h>

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QtTest>
#include <memory>
#include <thread>

#include "app/form1.h"
#include "app/trace_window.h"
#include "clock/virtual_clock.h"
#include "support/scripted_line.h"
#include "window_test_support.h"

using vpdiag::Form1;
using vpdiag::testing::BoxCatcher;
using vpdiag::testing::PtyPorts;
using vpdiag::testing::WorkDir;

namespace {

QString StatusLine(Form1& w) { return w.findChild<QLabel*>("LinkStatus1")->toolTip(); }

// File permission checks as an ordinary user would meet them, also when the
// tests run as root: a file-system uid other than 0 drops root's override.
class AsOrdinaryUser {
  public:
    AsOrdinaryUser() : group_(::setfsgid(65534)), user_(::setfsuid(65534)) {}
    ~AsOrdinaryUser() {
        ::setfsuid(user_);
        ::setfsgid(group_);
    }

  private:
    int group_;
    int user_;
};

}  // namespace

class StatusTest : public QObject {
    Q_OBJECT
  private slots:
    void statusFollowsTheLinkAndNamesTheCause();
    void busyPortIsNamedAsSuch();
    void modemLinesRefusedAreNoted();
    void traceWindowShowsTheBytes();
    void errorOnTheLinkThreadReachesTheErrorBox();
    void unitTextIsPlainText();
    void portFileInAFolderThatCannotBeWritten();

  private:
    vpdiag::VirtualClock clock_;
};

void StatusTest::statusFollowsTheLinkAndNamesTheCause() {
    WorkDir dir;
    dir.WritePortFile("Com1");
    PtyPorts ports({"Com1"});  // nothing answers on the other side
    BoxCatcher boxes;
    Form1 w(ports.Factory(), clock_);
    QVERIFY(boxes.seen.isEmpty());
    QTRY_VERIFY(StatusLine(w).startsWith("Port open"));
    QVERIFY(StatusLine(w).contains("Com1"));

    w.Button3Click();  // the wake-up passes at once on virtual time
    QTRY_VERIFY(StatusLine(w).startsWith("Waiting for the unit's synchronisation"));
    // The watchdog's second tick finds the counter unchanged.
    w.timer1Timer();
    w.timer1Timer();
    QTRY_VERIFY(StatusLine(w).contains("No answer from the unit"));
    QVERIFY(StatusLine(w).contains("pins 6"));

    // The line follows the band below Memo2 when the window grows.
    auto* memo2 = w.findChild<QPlainTextEdit*>("Memo2");
    auto* line = w.findChild<QLabel*>("LinkStatus1");
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.resize(w.width(), 600);
    QTRY_COMPARE(w.height(), 600);
    QCOMPARE(line->y(), memo2->y() + memo2->height() + 5);
    QVERIFY(line->geometry().bottom() < w.centralWidget()->height());
    QCOMPARE(line->accessibleDescription(), StatusLine(w));
}

void StatusTest::busyPortIsNamedAsSuch() {
    WorkDir dir;
    dir.WritePortFile("Com1");
    BoxCatcher boxes;
    Form1 w(
        [](const std::string&, vpdiag::Clock&) -> std::unique_ptr<vpdiag::Transport> {
            throw vpdiag::SerialError(vpdiag::serial_msg::kOpen, EBUSY);
        },
        clock_);
    QCOMPARE(boxes.seen.size(), 1);
    QTRY_VERIFY(StatusLine(w).contains("busy"));
}

// A port without modem lines: the dialogue goes on, the status line says
// why DTR and RTS are not as the tool sets them, until the port closes.
void StatusTest::modemLinesRefusedAreNoted() {
    WorkDir dir;
    dir.WritePortFile("Com1");
    auto line = std::make_shared<vpdiag::testing::ScriptedLine>(&clock_);
    line->modemLinesRefused = 50;
    BoxCatcher boxes;
    Form1 w(vpdiag::testing::ScriptedFactory(line), clock_);
    QVERIFY(boxes.seen.isEmpty());
    QTRY_VERIFY(StatusLine(w).startsWith("Port open"));
    QVERIFY2(StatusLine(w).contains("The port does not take DTR and RTS (error 50)"),
             qPrintable(StatusLine(w)));
}

void StatusTest::traceWindowShowsTheBytes() {
    WorkDir dir;
    dir.WritePortFile("Com1");
    PtyPorts ports({"Com1"});
    BoxCatcher boxes;
    Form1 w(ports.Factory(), clock_);
    QAction* item = w.findChild<QAction*>("Trace1");
    QVERIFY(item && item->isEnabled());
    item->trigger();
    auto* window = w.findChild<vpdiag::TraceWindow*>("TraceWindow");
    QVERIFY(window && window->isVisible());
    w.Button3Click();  // the wake-up's breaks and purge go into the trace
    QTRY_VERIFY(window->Text().contains("break"));
    // Paused, it shows nothing new until resumed.
    window->SetPaused(true);
    const QString shown = window->Text();
    w.timer1Timer();
    w.timer1Timer();  // a stall goes into the trace
    QTRY_VERIFY(window->HeldLines() > 0);
    QCOMPARE(window->Text(), shown);
    window->SetPaused(false);
    QTRY_VERIFY(window->Text().size() > shown.size());
}

void StatusTest::errorOnTheLinkThreadReachesTheErrorBox() {
    WorkDir dir;
    dir.WritePortFile("Com1");
    PtyPorts ports({"Com1"});
    BoxCatcher boxes;
    Form1 w(ports.Factory(), clock_);
    std::thread link([&] { w.session().GetDisplay().ShowError("Conversion failed"); });
    link.join();  // the link thread does not wait for the box
    QTRY_COMPARE(boxes.seen.size(), 1);
    QCOMPARE(boxes.seen[0].text, QString("Conversion failed."));
    QCOMPARE(boxes.seen[0].icon, QMessageBox::Critical);
}

void StatusTest::unitTextIsPlainText() {
    WorkDir dir;
    dir.WritePortFile("Com1");
    PtyPorts ports({"Com1"});
    BoxCatcher boxes;
    Form1 w(ports.Factory(), clock_);
    const std::string markup = "<b>0 470</b> &lt;<img src=x>";
    for (const char* name : {"Or_name", "Id", "S_n", "Id_b"}) {
        auto* label = w.findChild<QLabel*>(name);
        QCOMPARE(label->textFormat(), Qt::PlainText);
    }
    w.session().GetDisplay().SetText(vpdiag::Control::Id_b, markup);
    auto* label = w.findChild<QLabel*>("Id_b");
    QCOMPARE(label->text(), QString::fromStdString(markup));
    // Drawn as text: as wide as the characters themselves (rendered as
    // markup, the tags would take no room).
    const int drawn = label->sizeHint().width() - label->contentsMargins().left() -
                      label->contentsMargins().right() - 2 * label->margin();
    QVERIFY(qAbs(drawn - label->fontMetrics().horizontalAdvance(QString::fromStdString(markup))) <=
            2);
}

void StatusTest::portFileInAFolderThatCannotBeWritten() {
    WorkDir dir;
    PtyPorts ports({"Com1", "Com2"});
    BoxCatcher boxes;
    dir.WritePortFile("Com1");
    Form1 w(ports.Factory(), clock_);
    QVERIFY(boxes.seen.isEmpty());
    // port.ini may be written, its folder may not.
    QVERIFY(QFile::setPermissions(dir.path() + "/port.ini", QFile::ReadOwner | QFile::WriteOwner |
                                                                QFile::ReadOther |
                                                                QFile::WriteOther));
    QVERIFY(QFile::setPermissions(
        dir.path(), QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther));
    {
        AsOrdinaryUser user;
        w.findChild<QAction*>("Com21")->trigger();
    }
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QVERIFY2(boxes.seen.isEmpty(), boxes.seen.isEmpty() ? "" : qPrintable(boxes.seen[0].text));
    QCOMPARE(dir.ReadPortFile(), QByteArray("Com2"));
    QCOMPARE(w.session().Port().Port(), std::string("Com2"));
}

QTEST_MAIN(StatusTest)
#include "status_test.moc"
