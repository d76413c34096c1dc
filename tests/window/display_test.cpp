// The window's Display: changes from the link thread reach the widgets in the
// order made, the link thread never waits for the UI thread, and the timers
// keep their rhythm when switched on again.
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QtTest>
#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "app/window_display.h"

using vpdiag::Control;
using vpdiag::Timer;
using vpdiag::WindowDisplay;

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

  private:
    // Runs `work` on a thread of its own and waits for it without serving the
    // UI thread's events: a display that waits for the UI thread hangs here.
    template <class Work>
    bool RunOnLinkThreadWhileUiBusy(Work work);

    QWidget* window_ = nullptr;
    QPlainTextEdit* memo2_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* t50_ = nullptr;
    QPushButton* button3_ = nullptr;
    QTimer* timer1_ = nullptr;
    QTimer* timer2_ = nullptr;
    QStringList ticks_;
    QList<QThread*> tickThreads_;
    WindowDisplay* display_ = nullptr;
};

void DisplayTest::init() {
    window_ = new QWidget;
    memo2_ = new QPlainTextEdit(window_);
    status_ = new QLabel(window_);
    t50_ = new QPushButton(window_);
    button3_ = new QPushButton(window_);
    timer1_ = new QTimer(window_);
    timer2_ = new QTimer(window_);
    // Long intervals: these tests look at the timers, not at their ticks.
    timer1_->setInterval(60000);
    timer2_->setInterval(60000);
    ticks_.clear();
    tickThreads_.clear();

    WindowDisplay::Targets targets;
    targets.controls[static_cast<std::size_t>(Control::Memo2)] = memo2_;
    targets.controls[static_cast<std::size_t>(Control::status)] = status_;
    targets.controls[static_cast<std::size_t>(Control::t50)] = t50_;
    targets.controls[static_cast<std::size_t>(Control::Button3)] = button3_;
    targets.timer1 = timer1_;
    targets.Timer2 = timer2_;
    targets.tickPort = [this](const QString& name) {
        ticks_ << name;
        tickThreads_ << QThread::currentThread();
    };
    display_ = new WindowDisplay(window_);
    display_->Attach(std::move(targets));
}

void DisplayTest::cleanup() {
    delete window_;
    window_ = nullptr;
}

template <class Work>
bool DisplayTest::RunOnLinkThreadWhileUiBusy(Work work) {
    auto done = std::async(std::launch::async, work);
    // Generous hang guard only; the UI thread serves no events meanwhile.
    return done.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
}

void DisplayTest::changesFromLinkThreadArriveInOrder() {
    QStringList seen;
    connect(memo2_, &QPlainTextEdit::textChanged, this, [&] { seen << memo2_->toPlainText(); });
    t50_->setVisible(false);
    button3_->setEnabled(true);

    QVERIFY(RunOnLinkThreadWhileUiBusy([this] {
        for (int i = 0; i < 1000; ++i)
            display_->SetText(Control::Memo2, "line " + std::to_string(i));
        display_->SetVisible(Control::t50, true);
        display_->SetVisible(Control::t50, false);
        display_->SetVisible(Control::status, false);
        display_->SetVisible(Control::status, true);
        display_->SetEnabled(Control::Button3, false);
        display_->SetHint(Control::t50, "Количество: 3");
        display_->SetText(Control::status, "Errors not found");
        display_->TickPort("Com2");
        display_->TickPort("Com3");
    }));
    // Nothing was applied on the link thread itself.
    QVERIFY(seen.isEmpty());

    QTRY_COMPARE(ticks_.size(), 2);
    QCOMPARE(seen.size(), 1000);
    for (int i = 0; i < 1000; ++i) QCOMPARE(seen[i], QString("line %1").arg(i));
    QVERIFY(t50_->isHidden());
    QVERIFY(!status_->isHidden());
    QVERIFY(!button3_->isEnabled());
    QCOMPARE(t50_->toolTip(), QString("Количество: 3"));
    QCOMPARE(status_->text(), QString("Errors not found"));
    QCOMPARE(ticks_, (QStringList{"Com2", "Com3"}));
    for (QThread* t : tickThreads_) QCOMPARE(t, QThread::currentThread());
}

void DisplayTest::linkThreadNeverWaitsForBusyUiThread() {
    // A UI thread stuck in a long handler (the wake-up holds it for ~900 ms)
    // must not hold up the link thread's changes of any kind.
    QVERIFY(RunOnLinkThreadWhileUiBusy([this] {
        for (int i = 0; i < 200; ++i) {
            display_->SetText(Control::Memo2, "x");
            display_->SetVisible(Control::t50, i % 2 == 0);
            display_->SetEnabled(Control::Button3, i % 2 == 1);
            display_->SetHint(Control::t50, "h");
            display_->SwitchTimer(Timer::Timer2, i % 2 == 0);
            display_->TickPort("Com1");
        }
    }));
    QTRY_COMPARE(ticks_.size(), 200);
    QVERIFY(t50_->isHidden());
    QVERIFY(button3_->isEnabled());
    QVERIFY(!timer2_->isActive());
}

void DisplayTest::uiChangeComesAfterEverythingQueued() {
    QVERIFY(RunOnLinkThreadWhileUiBusy([this] {
        display_->SetText(Control::Memo2, "from the link");
        display_->SetVisible(Control::t50, true);
    }));
    // A handler on the UI thread sees its own change at once, and the older
    // queued changes land before it, never after.
    display_->SetText(Control::Memo2, "from a handler");
    QCOMPARE(memo2_->toPlainText(), QString("from a handler"));
    QVERIFY(!t50_->isHidden());
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QCOMPARE(memo2_->toPlainText(), QString("from a handler"));
}

void DisplayTest::switchingOnRunningTimerKeepsItsTick() {
    display_->SwitchTimer(Timer::timer1, true);
    QVERIFY(timer1_->isActive());
    // Let some of the interval run off.
    QTRY_VERIFY(timer1_->remainingTime() < timer1_->interval() - 50);
    const int before = timer1_->remainingTime();

    display_->SwitchTimer(Timer::timer1, true);
    QVERIFY(timer1_->isActive());
    QVERIFY2(timer1_->remainingTime() <= before, "switching on restarted the running timer");

    display_->SwitchTimer(Timer::timer1, false);
    QVERIFY(!timer1_->isActive());
    display_->SwitchTimer(Timer::timer1, false);
    QVERIFY(!timer1_->isActive());
}

void DisplayTest::timersSwitchedFromLinkThread() {
    QVERIFY(RunOnLinkThreadWhileUiBusy([this] {
        display_->SwitchTimer(Timer::Timer2, true);
        display_->SwitchTimer(Timer::timer1, true);
        display_->SwitchTimer(Timer::timer1, false);
    }));
    QVERIFY(!timer2_->isActive());  // not started on the wrong thread
    QTRY_VERIFY(timer2_->isActive());
    QVERIFY(!timer1_->isActive());
    QCOMPARE(timer2_->thread(), QThread::currentThread());
}

QTEST_MAIN(DisplayTest)
#include "display_test.moc"
