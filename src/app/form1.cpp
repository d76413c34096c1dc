#include "app/form1.h"

#include <QAction>
#include <QActionGroup>
#include <QDesktopServices>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QMessageBox>
#include <QMouseEvent>
#include <QScreen>
#include <QSettings>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "app/error_box.h"
#include "app/readings.h"
#include "app/status_text.h"
#include "app/trace_window.h"
#include "kline/port_file.h"
#include "port/errors.h"
#include "port/port_name.h"
#include "ui_form1.h"

#include "devices/serial_devices.h"

namespace vpdiag {

namespace {

// The session's observer passes each event on to the window's readings and
// to the observer the caller gave, if any.
Session::Options ObservedBy(Session::Options options, ObserverFanOut& fanOut,
                            DialogueObserver* readings) {
    fanOut.Add(options.observer);
    fanOut.Add(readings);
    options.observer = &fanOut;
    return options;
}

// Fonts are laid out in points at 96 pixels per inch: 8 pt is 11 pixels and
// 10 pt is 13, whatever density the screen reports.
int PixelsForPoints(double points) { return static_cast<int>(std::lround(points * 96.0 / 72.0)); }

bool IsLeftClickInside(QWidget* w, QEvent* event) {
    if (event->type() != QEvent::MouseButtonRelease) return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    return mouse->button() == Qt::LeftButton && w->rect().contains(mouse->position().toPoint());
}

}  // namespace

Form1::Form1(TransportFactory factory, Clock& clock, Session::Options options, QWidget* parent)
    : QMainWindow(parent),
      ui_(std::make_unique<Ui::Form1>()),
      readings_(new ReadingsController(
          this, [this] { return session_.Port().Port(); },
          [this] { return session_.GetCatalogueLanguage(); })),
      session_(display_, clock, std::move(factory),
               WindowOptions(ObservedBy(std::move(options), observers_, readings_), clock)) {
    ui_->setupUi(this);
    readings_->InstallMenu(menuBar());
    // The status line names the fault codes the unit holds beyond the buttons.
    connect(readings_, &ReadingsController::ReadingChanged, this, [this] {
        if (built_) RefreshStatus();
    });
    ApplyPixelFonts();
    for (QLabel* caption : {ui_->Label1, ui_->Label2, ui_->Label3, ui_->Label4})
        captionWidths_.append(caption->width());
    WidenCaptions();
    ui_->N1->setSeparator(true);
    setWindowIcon(QIcon(QStringLiteral(":/images/vpdiag.png")));

    // The identification fields stand out in the button-highlight colour.
    for (QLabel* field : {ui_->Id_b, ui_->S_n, ui_->Or_name, ui_->Id}) {
        // The unit's bytes are text, never markup: "<b>" shows as it is.
        field->setTextFormat(Qt::PlainText);
        QPalette p = field->palette();
        p.setColor(QPalette::Window, p.color(QPalette::Light));
        field->setPalette(p);
        field->setAutoFillBackground(true);
    }

    timer1_ = new QTimer(this);
    timer1_->setObjectName(QStringLiteral("timer1"));
    timer1_->setInterval(Session::kWatchdogInterval);
    Timer2_ = new QTimer(this);
    Timer2_->setObjectName(QStringLiteral("Timer2"));
    Timer2_->setInterval(Session::kFaultDisplayDelay);

    WindowDisplay::Targets targets;
    const std::pair<Control, QWidget*> controls[] = {
        {Control::Button3, ui_->Button3}, {Control::Button4, ui_->Button4},
        {Control::Button1, ui_->Button1}, {Control::status, ui_->status},
        {Control::Or_name, ui_->Or_name}, {Control::Id, ui_->Id},
        {Control::S_n, ui_->S_n},         {Control::Id_b, ui_->Id_b},
        {Control::Memo2, ui_->Memo2},     {Control::memo, ui_->memo},
        {Control::t50, ui_->t50},         {Control::t51, ui_->t51},
        {Control::t52, ui_->t52},         {Control::t53, ui_->t53},
        {Control::t54, ui_->t54},         {Control::t55, ui_->t55},
        {Control::t56, ui_->t56},         {Control::t57, ui_->t57},
        {Control::t58, ui_->t58},         {Control::t59, ui_->t59},
        {Control::t5a, ui_->t5a},         {Control::t5b, ui_->t5b},
        {Control::t5c, ui_->t5c},         {Control::t5d, ui_->t5d},
        {Control::t5e, ui_->t5e},
    };
    for (const auto& [control, widget] : controls) {
        targets.controls[static_cast<std::size_t>(control)] = widget;
    }
    targets.timer1 = timer1_;
    targets.Timer2 = Timer2_;
    targets.tickPort = [this](const QString& name) {
        // A name that no item carries leaves every tick as it was.
        if (MenuCarriesPort(name)) TickPortItem(name);
    };
    targets.showError = [this](const QString& text) { ShowErrorBox(this, text); };
    display_.Attach(std::move(targets));

    connect(ui_->Exit1, &QAction::triggered, this, &Form1::Exit1Click);
    connect(ui_->About1, &QAction::triggered, this, &Form1::About1Click);
    connect(ui_->Zelvansoftware1, &QAction::triggered, this, &Form1::Zelvansoftware1Click);
    connect(ui_->Com11, &QAction::triggered, this, &Form1::Com11Click);
    connect(ui_->Com21, &QAction::triggered, this, &Form1::Com21Click);
    connect(ui_->com31, &QAction::triggered, this, &Form1::com31Click);
    connect(ui_->Com41, &QAction::triggered, this, &Form1::Com41Click);
    connect(ui_->N2, &QMenu::aboutToShow, this, [this] { Run([this] { RebuildPortMenu(); }); });
    connect(ui_->Button3, &QPushButton::clicked, this, &Form1::Button3Click);
    connect(ui_->Button4, &QPushButton::clicked, this, &Form1::Button4Click);
    connect(ui_->Button1, &QPushButton::clicked, this, &Form1::Button1Click);
    connect(timer1_, &QTimer::timeout, this, &Form1::timer1Timer);
    connect(Timer2_, &QTimer::timeout, this, &Form1::Timer2Timer);
    const std::pair<QPushButton*, void (Form1::*)()> faultButtons[] = {
        {ui_->t50, &Form1::t50Click}, {ui_->t51, &Form1::t51Click}, {ui_->t52, &Form1::t52Click},
        {ui_->t53, &Form1::t53Click}, {ui_->t54, &Form1::t54Click}, {ui_->t55, &Form1::t55Click},
        {ui_->t56, &Form1::t56Click}, {ui_->t57, &Form1::t57Click}, {ui_->t58, &Form1::t58Click},
        {ui_->t59, &Form1::t59Click}, {ui_->t5a, &Form1::t5aClick}, {ui_->t5b, &Form1::t5bClick},
        {ui_->t5c, &Form1::t5cClick}, {ui_->t5d, &Form1::t5dClick}, {ui_->t5e, &Form1::t5eClick},
    };
    for (const auto& [button, handler] : faultButtons) {
        connect(button, &QPushButton::clicked, this, handler);
    }
    ui_->Image1->installEventFilter(this);
    ui_->GroupBox2->installEventFilter(this);

    // First shown centred on the desktop.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect desk = screen->availableGeometry();
        move(desk.center() - QPoint(width() / 2, height() / 2));
    }
    built_ = true;

    // The protocol trace, live, from the menu added after the specified ones.
    auto* traceItem = new QAction(tr("Protocol trace…"), this);
    traceItem->setObjectName(QStringLiteral("Trace1"));
    traceItem->setEnabled(recorder_ != nullptr);
    ui_->Tools1->insertAction(ui_->AboutVpdiag1, traceItem);
    connect(traceItem, &QAction::triggered, this, [this] { Run([this] { OpenTraceWindow(); }); });
    PlaceStatusLine();
    RefreshStatus();

    Run([this] { RebuildPortMenu(); });
    // Before FormCreate, so that its error box already speaks the stored language.
    SetUpLanguageMenu();
    FormCreate();
}

Form1::~Form1() {
    // The trace window listens to the trace writer, which goes before the
    // window's children do.
    delete traceWindow_;
    // The event thread reaches the display and the widgets: stop it while
    // both still exist.
    try {
        session_.ClosePort();
    } catch (const std::exception&) {
        // The window is going away; there is nobody left to tell.
    }
}

void Form1::ApplyPixelFonts() {
    QList<QWidget*> widgets = findChildren<QWidget*>();
    widgets.prepend(this);
    for (QWidget* w : widgets) {
        if (!w->testAttribute(Qt::WA_SetFont)) continue;
        QFont f = w->font();
        if (f.pointSizeF() > 0) {
            f.setPixelSize(PixelsForPoints(f.pointSizeF()));
            w->setFont(f);
        }
    }
}

void Form1::WidenCaptions() {
    // The captions over the identification fields size themselves to their
    // text, from their stored width: where the stored face is missing, a
    // wider one must not cut them, nor must a longer translation.
    QLabel* const captions[] = {ui_->Label1, ui_->Label2, ui_->Label3, ui_->Label4};
    for (int i = 0; i < captionWidths_.size(); ++i) {
        QLabel* caption = captions[i];
        caption->resize(std::max(captionWidths_[i], caption->sizeHint().width()),
                        caption->height());
    }
}

// ---- Language -------------------------------------------------------------

void Form1::SetUpLanguageMenu() {
    languageItems_ = new QActionGroup(this);
    languageItems_->setExclusive(true);
    const std::pair<QAction*, UiLanguage> items[] = {
        {ui_->LanguageAsSpecified1, UiLanguage::kAsSpecified},
        {ui_->LanguageEnglish1, UiLanguage::kEnglish},
        {ui_->LanguageRussian1, UiLanguage::kRussian},
    };
    for (const auto& entry : items) {
        const UiLanguage lang = entry.second;
        languageItems_->addAction(entry.first);
        connect(entry.first, &QAction::triggered, this,
                [this, lang] { Run([this, lang] { language_.Choose(lang); }); });
    }
    connect(ui_->AboutVpdiag1, &QAction::triggered, this, &Form1::AboutVpdiag1Click);
    language_.ApplyStored();
    // As specified installs nothing and so raises no LanguageChange.
    Retranslate();
}

void Form1::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::LanguageChange && built_) Retranslate();
}

void Form1::Retranslate() {
    const UiLanguage lang = language_.Current();
    ui_->retranslateUi(this);
    WidenCaptions();
    ui_->LanguageAsSpecified1->setChecked(lang == UiLanguage::kAsSpecified);
    ui_->LanguageEnglish1->setChecked(lang == UiLanguage::kEnglish);
    ui_->LanguageRussian1->setChecked(lang == UiLanguage::kRussian);
    // The port menu's extra items are device and port names: they stay as they are.
    session_.SetCatalogueLanguage(CatalogueFor(lang));
    display_.Retranslate(CatalogueFor(lang));
    if (auto* trace = findChild<QAction*>(QStringLiteral("Trace1")))
        trace->setText(tr("Protocol trace…"));
    if (built_) RefreshStatus();
}

void Form1::AboutVpdiag1Click() {
    Run([this] {
        const QString address =
            QSettings()
                .value(QLatin1String(kWebAddressKey), QString::fromLatin1(kDefaultWebAddress))
                .toString();
        //: Title of the About box.
        QMessageBox box(QMessageBox::Information, tr("About vpdiag"),
                        //: About box: %1 is the version, %2 the maker's web page.
                        tr("vpdiag %1\n"
                           "K-line diagnostic tester for VR/VP distributor pump control units.\n\n"
                           "Free software under the GNU General Public License, version 3 or "
                           "later (GPL-3.0-or-later). It comes with no warranty.\n\n"
                           "%2")
                            .arg(QCoreApplication::applicationVersion(), address),
                        QMessageBox::Ok, this);
        box.setTextFormat(Qt::PlainText);
        box.exec();
    });
}

// ----------------------------------------------------------------------------

void Form1::FormCreate() {
    Run([this] { session_.Create(); });
}

void Form1::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    if (built_) FormResize();
}

void Form1::FormResize() {
    Run([this] {
        ui_->Memo2->resize(ui_->Memo2->width(), height() - 295);
        PlaceStatusLine();
    });
}

Session::Options Form1::WindowOptions(Session::Options options, Clock& clock) {
    try {
        recorder_ = std::make_unique<trace::Recorder>(trace::WriterOptions{},
                                                      [&clock] { return clock.Now(); });
        recorder_->Start();
        options.trace = &recorder_->TraceSink();
    } catch (const std::exception& e) {
        // The tool works without its trace; say so once.
        std::fprintf(stderr, "vpdiag: no protocol trace: %s\n", e.what());
        recorder_.reset();
    }
    options.onStatusChanged = [this] { PostStatusRefresh(); };
    return options;
}

void Form1::OpenTraceWindow() {
    if (!recorder_) return;
    if (!traceWindow_) {
        traceWindow_ = new TraceWindow(recorder_->TraceWriter(), this);
        traceWindow_->setAttribute(Qt::WA_DeleteOnClose);
    }
    traceWindow_->show();
    traceWindow_->raise();
}

bool Form1::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui_->Image1 && IsLeftClickInside(ui_->Image1, event)) {
        Image1Click();
    } else if (watched == ui_->GroupBox2 && IsLeftClickInside(ui_->GroupBox2, event)) {
        const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
        if (!ui_->GroupBox2->childAt(at)) GroupBox2Click();
    }
    return QMainWindow::eventFilter(watched, event);
}

void Form1::Exit1Click() {
    Run([this] { close(); });
}

void Form1::About1Click() {
    Run([this] {
        QMessageBox box(QMessageBox::Information,
                        //: Title of the wiring message box.
                        tr("Подключение к насосу"),
                        // The letter before "-line" is the Cyrillic capital Ka (U+041A).
                        //: Wiring message. The source writes K-line with a Cyrillic capital Ka;
                        //: translations use the Latin K.
                        tr("Контакт 6 масса, Контакт 7 +12 вольт, Контакт 9 К-line"),
                        QMessageBox::Ok, this);
        box.exec();
    });
}

void Form1::Zelvansoftware1Click() {
    Run([this] { OpenMakerPage(); });
}

void Form1::Image1Click() {
    Run([this] { OpenMakerPage(); });
}

void Form1::OpenMakerPage() {
    const QString address =
        QSettings()
            .value(QLatin1String(kWebAddressKey), QString::fromLatin1(kDefaultWebAddress))
            .toString();
    // The address comes from a settings file: only a web page is opened, and
    // only through the desktop's URL handler, never through a shell.
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme();
    if (!url.isValid() || url.host().isEmpty()) return;
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) return;
    QDesktopServices::openUrl(url);
}

void Form1::GroupBox2Click() {
    Run([this] { ui_->t57->repaint(); });
}

void Form1::Button3Click() {
    Run([this] { session_.StartCommunication(); });
}

void Form1::Button4Click() {
    Run([this] { session_.CheckForErrors(); });
}

void Form1::Button1Click() {
    Run([this] {
        QMessageBox box(QMessageBox::Question, ProgramTitle(),
                        //: Confirmation before the fault memory is cleared.
                        tr("Стереть ошибки в памяти блока управления?"),
                        QMessageBox::Yes | QMessageBox::No, this);
        box.setDefaultButton(QMessageBox::No);
        if (box.exec() == QMessageBox::Yes) session_.ClearErrors();
    });
}

void Form1::timer1Timer() {
    Run([this] { session_.WatchdogTick(); });
}

void Form1::Timer2Timer() {
    Run([this] { session_.FaultDisplayTick(); });
}

void Form1::FaultButtonClick(std::uint8_t code) {
    Run([this, code] {
        session_.ShowFault(code);
        // The mechanic reads the entry from its first line on.
        ui_->Memo2->setFocus(Qt::OtherFocusReason);
        ui_->Memo2->moveCursor(QTextCursor::Start);
    });
}

void Form1::t50Click() { FaultButtonClick(0x50); }
void Form1::t51Click() { FaultButtonClick(0x51); }
void Form1::t52Click() { FaultButtonClick(0x52); }
void Form1::t53Click() { FaultButtonClick(0x53); }
void Form1::t54Click() { FaultButtonClick(0x54); }
void Form1::t55Click() { FaultButtonClick(0x55); }
void Form1::t56Click() { FaultButtonClick(0x56); }
void Form1::t57Click() { FaultButtonClick(0x57); }
void Form1::t58Click() { FaultButtonClick(0x58); }
void Form1::t59Click() { FaultButtonClick(0x59); }
void Form1::t5aClick() { FaultButtonClick(0x5A); }
void Form1::t5bClick() { FaultButtonClick(0x5B); }
void Form1::t5cClick() { FaultButtonClick(0x5C); }
void Form1::t5dClick() { FaultButtonClick(0x5D); }
void Form1::t5eClick() { FaultButtonClick(0x5E); }

}  // namespace vpdiag
