// The window as laid out: controls, fonts, menu, focus order, resizing, and
// the small handlers (connection box, maker's page, "Clear errors", fault
// buttons, the click on the errors box).
#include <QAction>
#include <QDesktopServices>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QtTest>
#include <memory>

#include "app/error_box.h"
#include "app/form1.h"
#include "clock/virtual_clock.h"
#include "presentation/layout.h"
#include "window_test_support.h"

using vpdiag::Form1;
using vpdiag::testing::BoxCatcher;
using vpdiag::testing::PtyPorts;
using vpdiag::testing::WorkDir;

// Every scheme a setting might name; none of them may reach the desktop.
constexpr const char* kSchemes[] = {"http", "https", "file", "ftp", "mailto", "javascript"};

// Receives the URLs the desktop would open.
class UrlRecorder : public QObject {
    Q_OBJECT
  public:
    // In order of arrival; LayoutTest::init() empties it before each test.
    QList<QUrl> opened;
  public slots:
    // QDesktopServices finds this slot by its name as a string, so renaming it breaks the
    // registration without a compile error.
    void open(const QUrl& url) { opened << url; }
};

// initTestCase() redirects settings and URLs once for the whole run, while init() builds a new
// window, work folder and ports for every test and data row. The clock, the settings folder and
// the URL recorder are shared by all of them, so init() also empties the last two.
class LayoutTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void window();
    void controls_data();
    void controls();
    void looks();
    void menu();
    void tabOrder();
    void resize_data();
    void resize();
    void connectionBox();
    void makerPage_data();
    void makerPage();
    void clearErrorsAsksFirst_data();
    void clearErrorsAsksFirst();
    void faultButtonShowsEntryFromTop();
    void clickOnErrorsBoxRepaintsT57();
    void exitCloses();

  private:
    // The port's 300 ms and the wake-up's 900 ms pass at once.
    vpdiag::VirtualClock clock_;
    // The window is declared after the clock and the ports it is built with, so it is also
    // destroyed before them if cleanup() hasn't already done so.
    std::unique_ptr<WorkDir> dir_;
    std::unique_ptr<PtyPorts> ports_;
    std::unique_ptr<Form1> w_;
    QTemporaryDir settingsDir_;
    UrlRecorder urls_;

    template <class T = QWidget>
    T* Find(const char* name) {
        // Gives null if no child has both this name and this type. Names are case-sensitive.
        return w_->findChild<T*>(name);
    }
};

void LayoutTest::initTestCase() {
    QSettings::setDefaultFormat(QSettings::IniFormat);
    // Must come before the first QSettings object, so that the tests write to the temporary folder
    // and not to the user's own settings.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir_.path());
    QCoreApplication::setOrganizationName("vpdiag-window-tests");
    QCoreApplication::setApplicationName("layout_test");
    for (const char* scheme : kSchemes) {
        // With a handler registered, openUrl() calls the recorder instead of the desktop. The
        // refused schemes are covered too, so an address that gets through by mistake is counted
        // and not opened.
        QDesktopServices::setUrlHandler(scheme, &urls_, "open");
    }
}

void LayoutTest::cleanupTestCase() {
    // The recorder is a member of this object, so its handlers are removed while it still exists.
    for (const char* scheme : kSchemes) QDesktopServices::unsetUrlHandler(scheme);
}

void LayoutTest::init() {
    dir_ = std::make_unique<WorkDir>();
    dir_->WritePortFile("Com1");
    ports_ = std::make_unique<PtyPorts>(std::set<std::string>{"Com1"});
    // Catches any error box from start-up, which would otherwise wait for a user, and lets the
    // check below show that there was none.
    BoxCatcher boxes;
    w_ = std::make_unique<Form1>(ports_->Factory(), clock_);
    QVERIFY(boxes.seen.isEmpty());
    // The connection is already up when the constructor returns, as the waits run on the virtual
    // clock.
    QVERIFY(w_->session().Port().Connected());
    urls_.opened.clear();
    // Removes an address stored by the previous row of makerPage; the row "default" depends on the
    // key being absent.
    QSettings().clear();
}

// The window goes first, as it was built on the factory of ports_.
void LayoutTest::cleanup() {
    w_.reset();
    ports_.reset();
    dir_.reset();
}

void LayoutTest::window() {
    QCOMPARE(w_->objectName(), QString("Form1"));
    QCOMPARE(w_->windowTitle(), QString("Diagnostics VR - VP diesel pumps"));
    QCOMPARE(w_->size(), QSize(610, 495));
    // Smallest and largest width are both 610, so only the height can be changed.
    QCOMPARE(w_->minimumSize(), QSize(610, 400));
    QCOMPARE(w_->maximumSize(), QSize(610, 650));
    // family() returns the name that was asked for, not the face the system found, so this holds
    // on machines without that font.
    QCOMPARE(w_->font().family(), QString("MS Sans Serif"));
    QCOMPARE(w_->font().pixelSize(), 11);
    QVERIFY(!w_->windowIcon().isNull());
    QCOMPARE(w_->menuBar()->objectName(), QString("MainMenu1"));
}

void LayoutTest::controls_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("pixels");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<bool>("enabled");

    // The one layout table: the window must show what it says.
    using vpdiag::presentation::Kind;
    for (const vpdiag::presentation::ControlSpec& c : vpdiag::presentation::Controls()) {
        // Without this the status line would be held to a fixed geometry, which it doesn't keep
        // when the window is resized.
        if (c.kind == Kind::kLine) continue;  // the status line, below: it follows Memo2
        // The length is passed along, so the name needn't end in a null character.
        const QString name = QString::fromUtf8(c.name.data(), c.name.size());
        QString text = QString::fromUtf8(c.caption.source.data(), c.caption.source.size());
        bool shown = c.visible;
        if (name == "memo") text = "Com1";    // port.ini's text
        if (name == "Button4") shown = true;  // shown by start-up, still disabled
        // Each row is named after its control, so a failure says which one is wrong. An empty
        // parent stands for the central widget. Points become pixels at 96 dpi: 10 points are 10 *
        // 96 / 72 = 13.3, so 13, and any other size is expected as 11, which fits 8 points at
        // 10.7.
        QTest::newRow(name.toLatin1())
            << name
            << (c.parent.empty() ? QString("centralwidget")
                                 : QString::fromUtf8(c.parent.data(), c.parent.size()))
            << QRect(c.left, c.top, c.width, c.height) << text << (c.font.points == 10 ? 13 : 11)
            << c.font.bold << shown << c.enabled;
    }
}

void LayoutTest::controls() {
    QFETCH(QString, name);
    QFETCH(QString, parent);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);
    QFETCH(int, pixels);
    QFETCH(bool, bold);
    QFETCH(bool, shown);
    QFETCH(bool, enabled);

    auto* c = w_->findChild<QWidget*>(name);
    // Ends the row if the control is missing, before the pointer is used.
    QVERIFY(c);
    QCOMPARE(c->parentWidget()->objectName(), parent);
    if (name.startsWith("Label")) {
        // Captions keep their place and grow to fit a face wider than the
        // stored one, as an auto-sized label does.
        QCOMPARE(c->pos(), geometry.topLeft());
        QCOMPARE(c->height(), geometry.height());
        // A stored width of 80 with a size hint of 92 gives 92; with a hint of 70 it stays 80.
        QCOMPARE(c->width(), std::max(geometry.width(), c->sizeHint().width()));
    } else {
        QCOMPARE(c->geometry(), geometry);
    }
    // At most one of the four casts succeeds. For a control of another kind the text stays empty,
    // and so must its caption in the table.
    QString shownText;
    if (auto* b = qobject_cast<QPushButton*>(c)) shownText = b->text();
    if (auto* l = qobject_cast<QLabel*>(c)) shownText = l->text();
    if (auto* g = qobject_cast<QGroupBox*>(c)) shownText = g->title();
    if (auto* m = qobject_cast<QPlainTextEdit*>(c)) shownText = m->toPlainText();
    QCOMPARE(shownText, text);
    QCOMPARE(c->font().pixelSize(), pixels);
    QCOMPARE(c->font().bold(), bold);
    QCOMPARE(c->font().family(), QString("MS Sans Serif"));
    // The window isn't shown in this test, so isVisible() would be false for every control.
    // isHidden() tells only whether the control itself was hidden.
    QCOMPARE(!c->isHidden(), shown);
    QCOMPARE(c->isEnabled(), enabled);
}

void LayoutTest::looks() {
    auto* status = Find<QLabel>("status");
    QCOMPARE(status->frameShape(), QFrame::Box);
    QCOMPARE(status->alignment(), Qt::AlignCenter);
    for (const char* name : {"Id_b", "S_n", "Or_name", "Id"}) {
        auto* field = Find<QLabel>(name);
        QCOMPARE(field->frameShape(), QFrame::Panel);
        QCOMPARE(field->frameShadow(), QFrame::Sunken);
        QCOMPARE(field->alignment(), Qt::AlignCenter);
        QVERIFY(field->autoFillBackground());
        // The fields are told apart from the window by their lighter background. The colour takes
        // effect only with autoFillBackground(), hence the check before this one.
        QCOMPARE(field->palette().color(QPalette::Window), field->palette().color(QPalette::Light));
    }
    for (QPushButton* b : Find<QGroupBox>("GroupBox2")->findChildren<QPushButton*>()) {
        QCOMPARE(b->cursor().shape(), Qt::PointingHandCursor);
    }
    auto* memo2 = Find<QPlainTextEdit>("Memo2");
    QVERIFY(!memo2->isReadOnly());
    QCOMPARE(memo2->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    QCOMPARE(memo2->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(memo2->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    auto* image = Find<QLabel>("Image1");
    QCOMPARE(image->pixmap().size(), QSize(250, 80));
    QVERIFY(!image->hasScaledContents());
    QCOMPARE(image->alignment(), Qt::AlignLeft | Qt::AlignTop);
    QCOMPARE(image->pixmap().toImage().depth(), 32);  // 24-bit colour, stored as RGB32
    QVERIFY(!image->pixmap().hasAlphaChannel());
}

void LayoutTest::menu() {
    auto* bar = w_->menuBar();
    QStringList top;
    // Exit1 is a plain action in the bar, the others are menus, so the name comes from whichever
    // object is there.
    for (QAction* a : bar->actions())
        top << (a->menu() ? a->menu()->objectName() : a->objectName());
    // The three specified menus, then our own "Tools" (reports, history, language, about).
    QCOMPARE(top, (QStringList{"Exit1", "N2", "Help1", "Tools1"}));
    QCOMPARE(Find<QAction>("Exit1")->text(), QString("Выход"));
    QCOMPARE(Find<QMenu>("N2")->title(), QString("Настройки"));
    QCOMPARE(Find<QMenu>("Help1")->title(), QString("Помощь"));

    // The first four entries and the separator have fixed places. What follows may vary in number,
    // so "Demo" is looked up as the last entry and not by index.
    const QList<QAction*> ports = Find<QMenu>("N2")->actions();
    const QStringList names{"Com11", "Com21", "com31", "Com41"};
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(ports[i]->objectName(), names[i]);
        // The object names carry an extra digit that the texts don't: "Com11" shows "Com1" and
        // "com31" shows "Com3".
        QCOMPARE(ports[i]->text(), QString("Com%1").arg(i + 1));
        QVERIFY(ports[i]->isCheckable());
        // Started on Com1 from port.ini.
        QCOMPARE(ports[i]->isChecked(), i == 0);
    }
    QVERIFY(ports[4]->isSeparator());
    QCOMPARE(ports.last()->text(), QString("Demo"));

    const QList<QAction*> help = Find<QMenu>("Help1")->actions();
    QCOMPARE(help.size(), 3);
    QCOMPARE(help[0]->objectName(), QString("About1"));
    QCOMPARE(help[0]->text(), QString("Подключение"));
    QCOMPARE(help[1]->objectName(), QString("N1"));
    QVERIFY(help[1]->isSeparator());
    QCOMPARE(help[2]->objectName(), QString("Zelvansoftware1"));
    QCOMPARE(help[2]->text(), QString("Zelvan software"));
}

// The order is that of the list, not of the fault codes: t53 comes before t52, and Button1 is
// last.
void LayoutTest::tabOrder() {
    const QStringList expected{"Button3", "Button4", "t50", "t51",   "t53",    "t52", "t5a",
                               "t59",     "t57",     "t58", "t5b",   "t55",    "t56", "t54",
                               "t5c",     "t5d",     "t5e", "Memo2", "Button1"};
    QStringList chain;
    QWidget* start = Find("Button3");
    QWidget* at = start;
    // The focus chain is a ring and also holds widgets that aren't in the list, which are skipped.
    // Hidden and disabled controls are part of it, so the buttons needn't be shown. The loop ends
    // on returning to Button3; the limit of 38, twice the 19 names, stops it if names repeat
    // without reaching the start.
    do {
        if (expected.contains(at->objectName())) chain << at->objectName();
        at = at->nextInFocusChain();
    } while (at != start && chain.size() < 2 * expected.size());
    QCOMPARE(chain, expected);
}

// Memo2 takes up the whole change in height, so its height is the window's less 295: 400 gives
// 105, 495 gives 200 and 650 gives 355.
void LayoutTest::resize_data() {
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("memoHeight");
    QTest::newRow("smallest") << 400 << 105;
    QTest::newRow("stored") << 495 << 200;
    QTest::newRow("largest") << 650 << 355;
}

void LayoutTest::resize() {
    QFETCH(int, height);
    QFETCH(int, memoHeight);
    // A hidden window gets its resize events only when it is shown, so it has to be on screen
    // before the size changes.
    w_->show();
    QVERIFY(QTest::qWaitForWindowExposed(w_.get()));
    auto* memo2 = Find("Memo2");
    w_->resize(610, height);
    // The window system may apply the new size later, so both heights are polled rather than read
    // once.
    QTRY_COMPARE(w_->height(), height);
    QTRY_COMPARE(memo2->height(), memoHeight);
    QCOMPARE(memo2->width(), 577);
    QCOMPARE(memo2->pos(), QPoint(12, 232));
}

void LayoutTest::connectionBox() {
    BoxCatcher boxes;
    Find<QAction>("About1")->trigger();
    QCOMPARE(boxes.seen.size(), 1);
    QCOMPARE(boxes.seen[0].title, QString("Подключение к насосу"));
    QCOMPARE(boxes.seen[0].text,
             QString::fromUtf8("Контакт 6 масса, Контакт 7 +12 вольт, Контакт 9 К-line"));
    // The Latin and the Cyrillic K look alike, so the letter before "-line" is checked by its
    // code.
    QCOMPARE(boxes.seen[0].text.at(boxes.seen[0].text.indexOf("-line") - 1), QChar(0x041A));
    QCOMPARE(boxes.seen[0].icon, QMessageBox::Information);
    QCOMPARE(boxes.seen[0].buttons, 1);
}

// An unset value and an empty one are different cases: the first falls back to the default
// address, the second opens nothing.
void LayoutTest::makerPage_data() {
    QTest::addColumn<QVariant>("setting");  // invalid: not set
    QTest::addColumn<QString>("opened");    // empty: nothing opened
    QTest::newRow("default") << QVariant() << QString(vpdiag::presentation::kDefaultWebAddress);
    QTest::newRow("https") << QVariant("https://maker.example/pumps")
                           << "https://maker.example/pumps";
    QTest::newRow("http") << QVariant("http://maker.example") << "http://maker.example";
    // QUrl turns the scheme into lower case, so the address still counts as https and arrives in
    // that form.
    QTest::newRow("upper-case scheme")
        << QVariant("HTTPS://maker.example/") << "https://maker.example/";
    QTest::newRow("file") << QVariant("file:///etc/passwd") << QString();
    QTest::newRow("ftp") << QVariant("ftp://maker.example/") << QString();
    QTest::newRow("javascript") << QVariant("javascript:alert(1)") << QString();
    QTest::newRow("no scheme") << QVariant("maker.example") << QString();
    // An https scheme alone isn't enough: the text after the address makes the whole setting
    // unusable.
    QTest::newRow("shell text") << QVariant("https://x.example/; rm -rf ~") << QString();
    QTest::newRow("empty") << QVariant("") << QString();
}

void LayoutTest::makerPage() {
    QFETCH(QVariant, setting);
    QFETCH(QString, opened);
    // The window already exists at this point, so the address has to be read when the item is used
    // and not at start-up.
    if (setting.isValid()) QSettings().setValue(vpdiag::presentation::kWebAddressKey, setting);

    // The menu item and a click on the logo do the same.
    Find<QAction>("Zelvansoftware1")->trigger();
    QTest::mouseClick(Find("Image1"), Qt::LeftButton, {}, QPoint(20, 20));

    if (opened.isEmpty()) {
        QCOMPARE(urls_.opened.size(), 0);
    } else {
        // One for the menu item and one for the logo.
        QCOMPARE(urls_.opened.size(), 2);
        QCOMPARE(urls_.opened[0], QUrl(opened));
        QCOMPARE(urls_.opened[1], QUrl(opened));
    }
}

void LayoutTest::clearErrorsAsksFirst_data() {
    QTest::addColumn<bool>("yes");
    QTest::newRow("yes") << true;
    QTest::newRow("no") << false;
}

void LayoutTest::clearErrorsAsksFirst() {
    QFETCH(bool, yes);
    // The click below returns only after the box has been answered, so the answer has to be set up
    // beforehand.
    BoxCatcher boxes(yes ? QMessageBox::Yes : QMessageBox::No);
    QTest::mouseClick(Find("Button1"), Qt::LeftButton);

    QCOMPARE(boxes.seen.size(), 1);
    QCOMPARE(boxes.seen[0].text, QString("Стереть ошибки в памяти блока управления?"));
    QCOMPARE(boxes.seen[0].buttons, 2);
    // Either answer leaves a block pending: the clear title after Yes and the acknowledge title
    // after No. ClearRequest is set only after Yes.
    const auto expected =
        vpdiag::ByteString<255>::Of(yes ? vpdiag::kTitleClearFaults : vpdiag::kTitleAck);
    QVERIFY(w_->session().State().PendingBlock.Copy() == expected);
    QCOMPARE(w_->session().State().ClearRequest.load(), yes);
}

void LayoutTest::faultButtonShowsEntryFromTop() {
    w_->show();
    QVERIFY(QTest::qWaitForWindowExposed(w_.get()));
    auto* t57 = Find<QPushButton>("t57");
    // No fault has been put in the table, so the test shows the button itself; the click needs a
    // visible target.
    t57->show();
    QTest::mouseClick(t57, Qt::LeftButton);

    auto* memo2 = Find<QPlainTextEdit>("Memo2");
    QVERIFY(memo2->toPlainText().startsWith("Код неисправности 57"));
    // The entry must be long for the next check to matter: with this many lines, a cursor left at
    // the end could scroll the beginning out of view.
    QVERIFY(memo2->toPlainText().count('\n') > 20);
    QCOMPARE(memo2->textCursor().position(), 0);
    // focusWidget() is the window's own record of its focus, so the window needn't be the active
    // one on the desktop.
    QCOMPARE(w_->focusWidget(), memo2);
}

void LayoutTest::clickOnErrorsBoxRepaintsT57() {
    w_->show();
    QVERIFY(QTest::qWaitForWindowExposed(w_.get()));
    auto* t57 = Find<QPushButton>("t57");
    t57->show();
    QTRY_VERIFY(t57->isVisible());
    int paints = 0;
    struct PaintCounter : QObject {
        int* count;
        explicit PaintCounter(int* c) : count(c) {}
        // Returning false lets the event go on, so the button is still painted while the paints
        // are counted.
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint) ++*count;
            return false;
        }
    } counter(&paints);
    // Paints still due from showing the window come first.
    QCoreApplication::processEvents();
    // Installed only after the pending events have been handled, so the count starts at zero for
    // the clicks below.
    t57->installEventFilter(&counter);

    // A click on a child of the box is not a click on the box.
    QTest::mouseClick(Find("status"), Qt::LeftButton, {}, QPoint(5, 5));
    // A plain QLabel doesn't accept mouse events and Qt passes them on to the parent, so the box
    // may well see this click and still mustn't repaint t57.
    QCOMPARE(paints, 0);

    // A free spot of the box, below the second row of buttons: painted at once,
    // without waiting for the event loop.
    QTest::mouseClick(Find("GroupBox2"), Qt::LeftButton, {}, QPoint(300, 88));
    // An update() would only queue the paint and leave the count at zero here. The number isn't
    // fixed, as more than one paint is no error.
    QVERIFY(paints >= 1);
    t57->removeEventFilter(&counter);
}

void LayoutTest::exitCloses() {
    w_->show();
    QVERIFY(QTest::qWaitForWindowExposed(w_.get()));
    Find<QAction>("Exit1")->trigger();
    QVERIFY(!w_->isVisible());
}

// Supplies main() with a QApplication; the include after it brings in the moc output for the two
// Q_OBJECT classes above.
QTEST_MAIN(LayoutTest)
#include "layout_test.moc"
