// The window's widgets follow the dialogue's changes: from the link thread
// they arrive in the order made, the link thread never waits for the UI
// thread, and the timers keep their rhythm when switched on again. The
// decisions themselves are the presenter's, tested without a window; here
// the real window shows them.
#include <QAction>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QtTest>
#include <chrono>
#include <future>
#include <memory>
#include <string>

#include "app/form1.h"
#include "clock/virtual_clock.h"
#include "window_test_support.h"

using vpdiag::Control;
using vpdiag::Form1;
using vpdiag::Timer;
using vpdiag::testing::BoxCatcher;
using vpdiag::testing::PtyPorts;
using vpdiag::testing::WorkDir;

class DisplayTest : public QObject {
    Q_OBJECT
  private slots:
    void init();
    void cleanup();
    void changesFromLinkThreadArriveInOrder();
    void linkThreadNeverWaitsForBusyUiThread();
    void uiChangeComesAfterEverythingQueued();
    void switchingOnRunningTimerKeepsItsTick();
    void timersSwitchedFromLinkThread();
    void checkAdapterRunsBesideTheWindow();

  private:
    // Runs `work` on a thread of its own and waits for it without serving the
    // UI thread's events: a display that waits for the UI thread hangs here.
    template <class Work>
    bool RunOnLinkThreadWhileUiBusy(Work work);

    template <class T = QWidget>
    T* Find(const char* name) {
        return w_->findChild<T*>(name);
    }

    vpdiag::VirtualClock clock_;
    std::unique_ptr<WorkDir> dir_;
    std::unique_ptr<PtyPorts> ports_;
    std::unique_ptr<Form1> w_;
    vpdiag::Display* display_ = nullptr;
};

void DisplayTest::init() {
    dir_ = std::make_unique<WorkDir>();
    dir_->WritePortFile("Com1");
    ports_ = std::make_unique<PtyPorts>(std::set<std::string>{"Com1", "Com2", "Com3"});
    BoxCatcher boxes;
    w_ = std::make_unique<Form1>(ports_->Factory(), clock_);
    QVERIFY(boxes.seen.isEmpty());
    display_ = &w_->session().GetDisplay();
}

void DisplayTest::cleanup() {
    w_.reset();
    ports_.reset();
    dir_.reset();
}

template <class Work>
bool DisplayTest::RunOnLinkThreadWhileUiBusy(Work work) {
    auto done = std::async(std::launch::async, work);
    // Generous hang guard only; the UI thread serves no events meanwhile.
    return done.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
}

void DisplayTest::changesFromLinkThreadArriveInOrder() {
    auto* memo2 = Find<QPlainTextEdit>("Memo2");
    QStringList seen;
    connect(memo2, &QPlainTextEdit::textChanged, this, [&] { seen << memo2->toPlainText(); });

    QVERIFY(RunOnLinkThreadWhileUiBusy([this] {
        for (int i = 0; i < 1000; ++i)
            display_->SetText(Control::Memo2, "line " + std::to_string(i));
        display_->SetVisible(Control::t50, true);
        display_->SetVisible(Control::t50, false);
        display_->SetVisible(Control::status, false);
        display_->SetVisible(Control::status, true);
        display_->SetEnabled(Control::Button3, false);
        display_->SetHint(Control::t50, "Количество: 3");
        display_->TickPort("Com2");
        display_->TickPort("Com3");
    }));
    // Nothing was applied on the link thread itself.
    QVERIFY(seen.isEmpty());

    QTRY_COMPARE(w_->tickedPort(), QString("Com3"));
    QCOMPARE(seen.size(), 1000);
    for (int i = 0; i < 1000; ++i) QCOMPARE(seen[i], QString("line %1").arg(i));
    QVERIFY(Find("t50")->isHidden());
    QVERIFY(!Find("status")->isHidden());
    QVERIFY(!Find("Button3")->isEnabled());
    QCOMPARE(Find("t50")->toolTip(), QString("Количество: 3"));
}

void DisplayTest::linkThreadNeverWaitsForBusyUiThread() {
    // A UI thread stuck in a long handler (the wake-up holds it for ~900 ms)
    // must not hold up the link thread's changes of any kind.
    QVERIFY(RunOnLinkThreadWhileUiBusy([this] {
        for (int i = 0; i < 200; ++i) {
            display_->SetText(Control::Memo2, "x" + std::to_string(i));
            display_->SetVisible(Control::t50, i % 2 == 0);
            display_->SetEnabled(Control::Button3, i % 2 == 1);
            display_->SetHint(Control::t50, "h");
            display_->SwitchTimer(Timer::Timer2, i % 2 == 0);
            display_->TickPort(i % 2 ? "Com2" : "Com3");
        }
    }));
    QTRY_COMPARE(Find<QPlainTextEdit>("Memo2")->toPlainText(), QString("x199"));
    QVERIFY(Find("t50")->isHidden());
    QVERIFY(Find("Button3")->isEnabled());
    QVERIFY(!w_->findChild<QTimer*>("Timer2")->isActive());
    QCOMPARE(w_->tickedPort(), QString("Com2"));
}

void DisplayTest::uiChangeComesAfterEverythingQueued() {
    QVERIFY(RunOnLinkThreadWhileUiBusy([this] {
        display_->SetText(Control::Memo2, "from the link");
        display_->SetVisible(Control::t50, true);
    }));
    // A handler on the UI thread sees its own change at once, and the older
    // queued changes land before it, never after.
    display_->SetText(Control::Memo2, "from a handler");
    QCOMPARE(Find<QPlainTextEdit>("Memo2")->toPlainText(), QString("from a handler"));
    QVERIFY(!Find("t50")->isHidden());
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QCOMPARE(Find<QPlainTextEdit>("Memo2")->toPlainText(), QString("from a handler"));
}

void DisplayTest::switchingOnRunningTimerKeepsItsTick() {
    auto* timer1 = w_->findChild<QTimer*>("timer1");
    display_->SwitchTimer(Timer::timer1, true);
    QVERIFY(timer1->isActive());
    // Let some of the interval run off.
    QTRY_VERIFY(timer1->remainingTime() < timer1->interval() - 50);
    const int before = timer1->remainingTime();

    display_->SwitchTimer(Timer::timer1, true);
    QVERIFY(timer1->isActive());
    QVERIFY2(timer1->remainingTime() <= before, "switching on restarted the running timer");

    display_->SwitchTimer(Timer::timer1, false);
    QVERIFY(!timer1->isActive());
    display_->SwitchTimer(Timer::timer1, false);
    QVERIFY(!timer1->isActive());
}

void DisplayTest::timersSwitchedFromLinkThread() {
    auto* timer1 = w_->findChild<QTimer*>("timer1");
    auto* timer2 = w_->findChild<QTimer*>("Timer2");
    QVERIFY(RunOnLinkThreadWhileUiBusy([this] {
        display_->SwitchTimer(Timer::Timer2, true);
        display_->SwitchTimer(Timer::timer1, true);
        display_->SwitchTimer(Timer::timer1, false);
    }));
    QVERIFY(!timer2->isActive());  // not started on the wrong thread
    QTRY_VERIFY(timer2->isActive());
    QVERIFY(!timer1->isActive());
    QCOMPARE(timer2->thread(), QThread::currentThread());
}

// Tools > Check adapter…: the window stays live while the check runs on a
// thread of its own; the findings come in a message box. Nothing answers on
// the pseudo-terminal's other side, so there is no echo.
void DisplayTest::checkAdapterRunsBesideTheWindow() {
    BoxCatcher boxes;
    auto* item = w_->findChild<QAction*>("CheckAdapter1");
    QVERIFY(item);
    item->trigger();
    QTRY_COMPARE(boxes.seen.size(), 1);
    QCOMPARE(boxes.seen[0].title, QString("Check adapter"));
    QVERIFY2(boxes.seen[0].text.startsWith("Port Com1 opened"), qPrintable(boxes.seen[0].text));
    QVERIFY2(boxes.seen[0].text.contains("No echo"), qPrintable(boxes.seen[0].text));
    QCOMPARE(boxes.seen[0].icon, QMessageBox::Critical);
    QVERIFY(item->isEnabled());
}

QTEST_MAIN(DisplayTest)
#include "display_test.moc"
