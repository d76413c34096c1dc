// The window against the simulated unit of the built-in demo: what a mechanic
// sees from "Start communication" to a fault description.
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <chrono>
#include <cstdio>

#include "app/form1.h"
#include "sim/demo_transport.h"
#include "window_test_support.h"

using namespace vpdiag;
using namespace vpdiag::testing;

namespace {
// Only a guard against hanging: the dialogue runs in real time.
constexpr int kHangGuardMs = 20000;

// Looks for a label first and takes the name for a text box otherwise, so it must belong to one of
// the two: a missing widget would be a null pointer here.
QString Text(Form1& w, const char* name) {
    if (auto* l = w.findChild<QLabel*>(name)) return l->text();
    return w.findChild<QPlainTextEdit*>(name)->toPlainText();
}
QPushButton* Button(Form1& w, const char* name) { return w.findChild<QPushButton*>(name); }

// A step of the test with the time on the clock the demo unit's own notes
// carry (VPDIAG_SIM_TRACE), so that a failure's output tells what came when.
void Step(const char* what) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count();
    // Keeps the last three digits of the seconds: 12345678 ms prints as 345.678.
    std::fprintf(stderr, "[test      %lld.%03lld] %s\n", static_cast<long long>(ms / 1000 % 1000),
                 static_cast<long long>(ms % 1000), what);
}
}  // namespace

// Each test writes the port file before it builds Form1, so the window starts on the "Demo" port,
// and the window, declared later, is destroyed before the folder. The unit answers in real time,
// so its effects are waited for with QTRY macros, while what a click does at once is checked
// directly.
class DemoTest : public QObject {
    Q_OBJECT

  private slots:
    void identificationFaultsAndDescription() {
        WorkDir dir;
        dir.WritePortFile("Demo");
        // Shared with the transport factory, so the test can read what the simulated unit
        // received.
        auto log = std::make_shared<vpsim::UnitLog>();
        const vpsim::Scenario scenario = vpsim::DemoScenario();
        Step("window");
        Form1 w(DemoAwareTransportFactory(scenario, log));
        w.show();
        QVERIFY(w.session().Port().Connected());
        QVERIFY(!Button(w, "Button4")->isEnabled());

        Step("Start communication");
        QTest::mouseClick(Button(w, "Button3"), Qt::LeftButton);
        Step("Start communication done");
        QVERIFY(!Button(w, "Button3")->isEnabled());
        // Only Id_b is waited for. The other fields and both buttons are checked right after it,
        // so the window must have set them by the time Id_b shows.
        QTRY_COMPARE_WITH_TIMEOUT(Text(w, "Id_b"), QString::fromStdString(scenario.boschNumber),
                                  kHangGuardMs);
        Step("identification shown");
        QCOMPARE(Text(w, "Or_name"), QString::fromStdString(scenario.originalNumber));
        QCOMPARE(Text(w, "Id"), QString::fromStdString(scenario.serialNumber));
        QCOMPARE(Text(w, "S_n"), QString::fromStdString(scenario.idNumber));
        QVERIFY(Button(w, "Button4")->isEnabled());
        QVERIFY(Button(w, "Button1")->isEnabled());

        QTest::mouseClick(Button(w, "Button4"), Qt::LeftButton);
        QVERIFY(!w.findChild<QLabel*>("status")->isVisible());
        // The hint carries the fault's counter and is compared whole, so the text here must match
        // the window's letter for letter. t57 and t5a are not waited for and must be set by then.
        QTRY_COMPARE_WITH_TIMEOUT(Button(w, "t52")->toolTip(), QStringLiteral("Сетчик ошибок 12"),
                                  kHangGuardMs);
        QCOMPARE(Button(w, "t57")->toolTip(), QStringLiteral("Сетчик ошибок 3"));
        QCOMPARE(Button(w, "t5a")->toolTip(), QStringLiteral("Сетчик ошибок 1"));
        // The other twelve of the fifteen fault buttons stay hidden; the name is passed on so that
        // a failure tells which one showed.
        for (const char* name :
             {"t50", "t51", "t53", "t54", "t55", "t56", "t58", "t59", "t5b", "t5c", "t5d", "t5e"})
            QVERIFY2(!Button(w, name)->isVisible(), name);
        QVERIFY(Button(w, "t57")->isVisible());
        QCOMPARE(Text(w, "Memo2"), QStringLiteral("Проверка Ошибок"));

        QTest::mouseClick(Button(w, "t57"), Qt::LeftButton);
        QVERIFY(Text(w, "Memo2").startsWith(QStringLiteral("Код неисправности 57\n\n")));
        // Pins the length of the description: two of the 36 line breaks belong to the heading
        // checked above, 34 to the text after it.
        QCOMPARE(Text(w, "Memo2").count('\n'), 36);

        // "Start communication" stays greyed out while blocks flow: over two
        // seconds of dialogue, two watchdog ticks at least.
        const std::size_t blocks = log->TesterBlocks().size();
        // Counting new blocks instead of sleeping also proves that the dialogue is still running.
        QTRY_VERIFY_WITH_TIMEOUT(log->TesterBlocks().size() >= blocks + 20, kHangGuardMs);
        QVERIFY(!Button(w, "Button3")->isEnabled());
    }

    void clearErrorsAskedAndCarriedOut() {
        WorkDir dir;
        dir.WritePortFile("Demo");
        auto log = std::make_shared<vpsim::UnitLog>();
        Form1 w(DemoAwareTransportFactory(vpsim::DemoScenario(), log));
        w.show();
        QTest::mouseClick(Button(w, "Button3"), Qt::LeftButton);
        // Clearing is tried only once identification is over; the first test shows Button1 enabled
        // by then.
        QTRY_VERIFY_WITH_TIMEOUT(!w.session().State().IdentPhase, kHangGuardMs);

        {
            // Lives in a block of its own so that it is gone before the catcher that answers Yes
            // is made.
            BoxCatcher no(QMessageBox::No);
            QTest::mouseClick(Button(w, "Button1"), Qt::LeftButton);
            QCOMPARE(no.seen.size(), 1);
        }
        // Long enough for a request to have gone out with a tester block.
        const std::size_t blocks = log->TesterBlocks().size();
        QTRY_VERIFY_WITH_TIMEOUT(log->TesterBlocks().size() >= blocks + 3, kHangGuardMs);
        QCOMPARE(log->Get().faultClears, 0u);
        // A block starts with length, counter and title, so index 2 is the title, and 0x05 there
        // would be the request to clear. Blocks under three bytes have no title and pass.
        for (const auto& block : log->TesterBlocks()) QVERIFY(block.size() < 3 || block[2] != 0x05);

        BoxCatcher yes(QMessageBox::Yes);
        QTest::mouseClick(Button(w, "Button1"), Qt::LeftButton);
        QCOMPARE(yes.seen.size(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(log->Get().faultClears, 1u, kHangGuardMs);
        // The clear must have emptied the unit's own store, not just been counted.
        QVERIFY(log->StoredFaults().empty());

        // Reading again must now end in the status label. The first test gets fault 57 from this
        // same scenario, so a hidden t57 shows that the clear took effect.
        QTest::mouseClick(Button(w, "Button4"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(w.findChild<QLabel*>("status")->isVisible(), kHangGuardMs);
        QVERIFY(!Button(w, "t57")->isVisible());
    }

    void startComesBackWhenTheUnitFallsSilent() {
        WorkDir dir;
        dir.WritePortFile("Demo");
        vpsim::Scenario s = vpsim::DemoScenario();
        // Changes this test's own copy of the scenario; the other tests build theirs afresh.
        s.lineFaults.push_back({vpsim::LineFault::Kind::kSilentAfterBlocks, 0, 6});
        Form1 w(DemoAwareTransportFactory(s));
        w.show();
        QTest::mouseClick(Button(w, "Button3"), Qt::LeftButton);
        QVERIFY(!Button(w, "Button3")->isEnabled());
        // Nothing is clicked here: the wait serves the event loop, and the window has to enable
        // the button by itself. The check before it makes sure that this is a real change.
        QTRY_VERIFY_WITH_TIMEOUT(Button(w, "Button3")->isEnabled(), kHangGuardMs);
        // And a new start links again.
        QTest::mouseClick(Button(w, "Button3"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(w.session().State().Linked, kHangGuardMs);
    }
};

// Supplies main() with an application object and runs the private slots in the order declared. The
// include after it is needed because a Q_OBJECT class defined in a .cpp file gets its generated
// code from there.
QTEST_MAIN(DemoTest)
#include "demo_test.moc"
