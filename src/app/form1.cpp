/*
 * Shows on Qt widgets what the presenter decides and hands it the user's input. The constructor
 * builds the form, indexes its named children, then makes the presenter and starts it. Clicks,
 * menu choices and timer ticks reach the presenter through the connections of ConnectHandlers and
 * through eventFilter; its answers come back through the View methods, and those that take a name
 * look the object up in named_ and do nothing when it is unknown or of the wrong type. The wake
 * callback only queues a call, so Drain runs on the UI thread.
 */
#include "app/form1.h"

#include <QAbstractButton>
#include <QAction>
#include <QDesktopServices>
#include <QEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "app/error_box.h"
#include "app/qtext.h"
#include "app/readings.h"
#include "app/trace_window.h"
#include "presentation/layout.h"
#include "ui_form1.h"
#include "version/version.h"

namespace vpdiag {

namespace {

// Fonts are laid out in points at 96 pixels per inch: 8 pt is 11 pixels and
// 10 pt is 13, whatever density the screen reports.
int PixelsForPoints(double points) { return static_cast<int>(std::lround(points * 96.0 / 72.0)); }

// Qt sends the release to the widget that took the press, even when the pointer has left it. The
// rect test drops such a press that was dragged outside.
bool IsLeftClickInside(QWidget* w, QEvent* event) {
    if (event->type() != QEvent::MouseButtonRelease) return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    return mouse->button() == Qt::LeftButton && w->rect().contains(mouse->position().toPoint());
}

QMessageBox::Icon IconOf(presentation::MessageKind kind) {
    switch (kind) {
        case presentation::MessageKind::kError:
            return QMessageBox::Critical;
        case presentation::MessageKind::kWarning:
            return QMessageBox::Warning;
        case presentation::MessageKind::kInformation:
            // Shares the return below the switch with any value outside the enum. There is no
            // default label, so a compiler that checks enum switches can report a kind added
            // later.
            break;
    }
    return QMessageBox::Information;
}

}  // namespace

std::optional<std::string> QtSettings::Get(std::string_view key) const {
    QSettings settings;
    const QString k = Q(key);
    // Tells a key that was never stored from one stored with an empty value.
    if (!settings.contains(k)) return std::nullopt;
    return settings.value(k).toString().toStdString();
}

void QtSettings::Set(std::string_view key, const std::string& value) {
    QSettings().setValue(Q(key), Q(value));
}

// The two callbacks given to the ReadingsController go through session(), which dereferences
// presenter_. That pointer is still null here, so they may run only once the presenter has been
// made further down.
Form1::Form1(TransportFactory factory, Clock& clock, Session::Options options, QWidget* parent)
    : QMainWindow(parent),
      ui_(std::make_unique<Ui::Form1>()),
      readings_(new ReadingsController(
          this, [this] { return session().Port().Port(); },
          [this] { return session().GetCatalogueLanguage(); })) {
    ui_->setupUi(this);
    setWindowIcon(QIcon(QStringLiteral(":/images/vpdiag.png")));
    // The first object found under a name keeps it. The timers are created after this loop, so
    // they cannot be reached by name through Find.
    for (QObject* o : findChildren<QObject*>()) {
        if (!o->objectName().isEmpty() && !named_.contains(o->objectName()))
            named_.insert(o->objectName(), o);
    }
    ApplyPixelFonts();
    // WidenCaption measures against these widths, so they must be stored before the presenter sets
    // its first caption.
    for (const presentation::ControlSpec& spec : presentation::Controls()) {
        if (spec.kind == presentation::Kind::kLabel) storedWidths_.insert(Q(spec.name), spec.width);
    }
    // The identification fields stand out in the button-highlight colour.
    for (QLabel* field : {ui_->Id_b, ui_->S_n, ui_->Or_name, ui_->Id}) {
        QPalette p = field->palette();
        p.setColor(QPalette::Window, p.color(QPalette::Light));
        field->setPalette(p);
    }
    // Both timers get only their interval here; SwitchTimer starts and stops them at the
    // presenter's request.
    timer1_ = new QTimer(this);
    timer1_->setObjectName(QStringLiteral("timer1"));
    timer1_->setInterval(Session::kWatchdogInterval);
    Timer2_ = new QTimer(this);
    Timer2_->setObjectName(QStringLiteral("Timer2"));
    Timer2_->setInterval(Session::kFaultDisplayDelay);
    readings_->InstallMenu(menuBar());
    // The status line names the fault codes the unit holds beyond the buttons.
    connect(readings_, &ReadingsController::ReadingChanged, this, [this] { ShowStatusText(); });

    options.observer = readings_;
    presentation::Form1Presenter::Options o;
    o.factory = std::move(factory);
    o.clock = &clock;
    // Has to precede the reading of recorder_ for traceAvailable below, because WindowOptions
    // creates the recorder or leaves it null.
    o.session = WindowOptions(std::move(options), clock);
    o.settings = &settings_;
    // The window is the context object of the queued call, so Qt discards calls still pending when
    // the window is destroyed.
    o.wake = [this] {
        // Queued: the link thread returns at once whatever the UI thread does.
        QMetaObject::invokeMethod(
            this, [this] { presenter_->Drain(); }, Qt::QueuedConnection);
    };
    o.programTitle = ProgramTitle().toStdString();
    o.version = QCoreApplication::applicationVersion().isEmpty()
                    ? std::string(Version())
                    : QCoreApplication::applicationVersion().toStdString();
    o.traceAvailable = recorder_ != nullptr;
    o.onLanguage = [this](UiLanguage lang) { UseLanguage(lang); };
    presenter_ = std::make_unique<presentation::Form1Presenter>(
        static_cast<presentation::View&>(*this), std::move(o));

    // Connected only now because the handlers dereference presenter_.
    ConnectHandlers();
    // First shown centred on the desktop.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect desk = screen->availableGeometry();
        move(desk.center() - QPoint(width() / 2, height() / 2));
    }
    // FormResize does this on later resizes, but resizeEvent skips it while there is no presenter.
    PlaceStatusLine();
    // Comes last: the presenter may call back into the View methods from here on, and they need
    // the name index, the caption widths, the timers and the settled trace state.
    presenter_->Start();
}

Form1::~Form1() {
    // The trace window listens to the trace writer, which goes before the
    // window's children do.
    delete traceWindow_;
    // The port's thread reaches the presenter and the widgets: it stops
    // while both still exist.
    presenter_.reset();
}

void Form1::ConnectHandlers() {
    connect(ui_->Exit1, &QAction::triggered, this, &Form1::Exit1Click);
    connect(ui_->About1, &QAction::triggered, this, &Form1::About1Click);
    connect(ui_->Zelvansoftware1, &QAction::triggered, this, &Form1::Zelvansoftware1Click);
    const std::pair<QAction*, void (Form1::*)()> ports[] = {{ui_->Com11, &Form1::Com11Click},
                                                            {ui_->Com21, &Form1::Com21Click},
                                                            {ui_->com31, &Form1::com31Click},
                                                            {ui_->Com41, &Form1::Com41Click}};
    // The handler is copied into the lambda, since the array it comes from is gone when
    // ConnectHandlers returns. RestoreTicks runs first, so the menu shows the ticks last set by
    // the presenter while the presenter is still deciding.
    for (const auto& [item, handler] : ports) {
        connect(item, &QAction::triggered, this, [this, handler = handler] {
            RestoreTicks();
            (this->*handler)();
        });
    }
    // Tells the presenter just before the menu appears, while its items can still be replaced
    // through SetPortMenu.
    connect(ui_->N2, &QMenu::aboutToShow, this, [this] { presenter_->PortMenuOpening(); });
    connect(ui_->Button3, &QPushButton::clicked, this, &Form1::Button3Click);
    connect(ui_->Button4, &QPushButton::clicked, this, &Form1::Button4Click);
    connect(ui_->Button1, &QPushButton::clicked, this, &Form1::Button1Click);
    connect(timer1_, &QTimer::timeout, this, &Form1::timer1Timer);
    connect(Timer2_, &QTimer::timeout, this, &Form1::Timer2Timer);
    // Covers 15 codes, 0x50 to 0x5E inclusive. FaultButton must give a control for each of them,
    // since its result is dereferenced unchecked, and the form must hold a push button under that
    // control's name.
    for (int code = 0x50; code <= 0x5E; ++code) {
        auto* button = qobject_cast<QPushButton*>(Widget(ControlName(*FaultButton(code))));
        connect(button, &QPushButton::clicked, this,
                [this, code] { presenter_->FaultButtonClick(static_cast<std::uint8_t>(code)); });
    }
    const std::pair<QAction*, UiLanguage> languages[] = {
        {ui_->LanguageAsSpecified1, UiLanguage::kAsSpecified},
        {ui_->LanguageEnglish1, UiLanguage::kEnglish},
        {ui_->LanguageRussian1, UiLanguage::kRussian},
    };
    for (const auto& [item, lang] : languages) {
        connect(item, &QAction::triggered, this,
                [this, lang = lang] { presenter_->LanguageChosen(lang); });
    }
    connect(ui_->AboutVpdiag1, &QAction::triggered, this, &Form1::AboutVpdiag1Click);
    connect(ui_->Trace1, &QAction::triggered, this,
            [this] { presenter_->Guarded([this] { OpenTraceWindow(); }); });
    connect(ui_->CheckAdapter1, &QAction::triggered, this,
            [this] { presenter_->CheckAdapter1Click(); });
    // Clicks on these two are recognised in eventFilter instead of through a signal.
    ui_->Image1->installEventFilter(this);
    ui_->GroupBox2->installEventFilter(this);
}

void Form1::ApplyPixelFonts() {
    QList<QWidget*> widgets = findChildren<QWidget*>();
    // findChildren does not return the window itself, so it is added by hand.
    widgets.prepend(this);
    for (QWidget* w : widgets) {
        // Widgets without a font of their own inherit one from their parent and are left alone, so
        // that inheritance goes on working.
        if (!w->testAttribute(Qt::WA_SetFont)) continue;
        QFont f = w->font();
        // A font already sized in pixels reports -1 here, so running this a second time changes
        // nothing.
        if (f.pointSizeF() > 0) {
            f.setPixelSize(PixelsForPoints(f.pointSizeF()));
            w->setFont(f);
        }
    }
}

void Form1::WidenCaption(QWidget* label) {
    // The captions over the identification fields size themselves to their
    // text, from their laid-out width: where the stored face is missing, a
    // wider one must not cut them, nor must a longer translation.
    const auto stored = storedWidths_.constFind(label->objectName());
    // Only labels listed in the layout table have a stored width; others keep their size.
    if (stored == storedWidths_.constEnd()) return;
    // Starts from the stored width and not the present one, so a caption can shrink again. With
    // 100 stored, a text needing 130 gives 130, and a later one needing 80 gives 100.
    label->resize(std::max(*stored, label->sizeHint().width()), label->height());
}

void Form1::UseLanguage(UiLanguage lang) {
    // Qt's own texts (the dialogues' buttons) and what the Tools menu's
    // windows word themselves follow the window's language.
    translators_.Install(lang);
    // Installing a translator leaves LanguageChange events in the queue. Delivering them here
    // rewords the windows before this method returns, not at a later turn of the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
}

QString Form1::tickedPort() const { return tickedPort_; }

// ---- Layout ----------------------------------------------------------------

void Form1::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    // presenter_ is null during the first part of the constructor and again once the destructor
    // has reset it.
    if (presenter_) FormResize();
}

// Both rectangles are worked out from the window's height alone; a change of width does not alter
// them.
void Form1::FormResize() {
    const presentation::Rect memo2 = presentation::Memo2Rect(height());
    ui_->Memo2->resize(memo2.width, memo2.height);
    PlaceStatusLine();
}

void Form1::PlaceStatusLine() {
    const presentation::Rect line = presentation::StatusLineRect(height());
    ui_->LinkStatus1->move(line.left, line.top);
    ShowStatusText();
}

// ---- Events ----------------------------------------------------------------

bool Form1::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui_->Image1 && IsLeftClickInside(ui_->Image1, event)) {
        Image1Click();
    } else if (watched == ui_->GroupBox2 && IsLeftClickInside(ui_->GroupBox2, event)) {
        const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
        // A release that a child of the group box leaves unhandled travels up to the box. childAt
        // finds that child, so only a click on the bare area counts.
        if (!ui_->GroupBox2->childAt(at)) GroupBox2Click();
    }
    // The event is passed on even after a click was handled, so the widget still gets it.
    return QMainWindow::eventFilter(watched, event);
}

// Adds the trace to the caller's options. The recorder keeps a reference to the clock, and the
// options keep a pointer into the recorder, so the clock must outlive the recorder and the
// recorder the session; recorder_ is declared before presenter_ and is therefore destroyed after
// it.
Session::Options Form1::WindowOptions(Session::Options options, Clock& clock) {
    try {
        recorder_ = std::make_unique<trace::Recorder>(trace::WriterOptions{},
                                                      [&clock] { return clock.Now(); });
        recorder_->Start();
        // Set only after Start has succeeded, so a failed start leaves options.trace as the caller
        // passed it.
        options.trace = &recorder_->TraceSink();
    } catch (const std::exception& e) {
        // The tool works without its trace; say so once.
        std::fprintf(stderr, "vpdiag: no protocol trace: %s\n", e.what());
        // Also drops a recorder that was built but failed to start. A null recorder_ is what tells
        // the rest of the window that there is no trace.
        recorder_.reset();
    }
    return options;
}

void Form1::OpenTraceWindow() {
    if (!recorder_) return;
    // Closing the trace window deletes it, and the QPointer then turns null, so the next call
    // builds a new one. A window still open is only brought to the front.
    if (!traceWindow_) {
        traceWindow_ = new TraceWindow(recorder_->TraceWriter(), *presenter_, this);
        traceWindow_->setAttribute(Qt::WA_DeleteOnClose);
    }
    traceWindow_->show();
    traceWindow_->raise();
}

// ---- presentation::View ----------------------------------------------------

QObject* Form1::Find(std::string_view name) const { return named_.value(Q(name), nullptr); }

// Gives null for an action as well as for an unknown name, since a QAction is not a widget.
QWidget* Form1::Widget(std::string_view name) const { return qobject_cast<QWidget*>(Find(name)); }

void Form1::SetText(std::string_view name, const std::string& text) {
    const QString t = Q(text);
    // The window is not among its own children and so is missing from named_; its title needs this
    // separate case.
    if (name == "Form1") {
        setWindowTitle(t);
        return;
    }
    QObject* o = Find(name);
    // Each class has its own setter for its text, so the type found at run time picks the call. An
    // unknown name gives null, every cast then fails, and nothing happens.
    if (auto* action = qobject_cast<QAction*>(o)) {
        action->setText(t);
    } else if (auto* menu = qobject_cast<QMenu*>(o)) {
        menu->setTitle(t);
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(o)) {
        plain->setPlainText(t);
    } else if (auto* label = qobject_cast<QLabel*>(o)) {
        label->setText(t);
        // The new text may need more room than the laid-out width, so the label is measured again
        // after each change.
        WidenCaption(label);
    } else if (auto* button = qobject_cast<QAbstractButton*>(o)) {
        button->setText(t);
    } else if (auto* group = qobject_cast<QGroupBox*>(o)) {
        group->setTitle(t);
    }
}

// Only plain text edits can be read back; any other name gives an empty string.
std::string Form1::Text(std::string_view name) const {
    if (auto* plain = qobject_cast<QPlainTextEdit*>(Find(name)))
        return plain->toPlainText().toStdString();
    return {};
}

void Form1::SetVisible(std::string_view name, bool visible) {
    QObject* o = Find(name);
    // QAction and QWidget share no base class with setVisible, so both casts are tried and at most
    // one succeeds.
    if (auto* action = qobject_cast<QAction*>(o)) action->setVisible(visible);
    if (auto* w = qobject_cast<QWidget*>(o)) w->setVisible(visible);
}

void Form1::SetEnabled(std::string_view name, bool enabled) {
    QObject* o = Find(name);
    if (auto* action = qobject_cast<QAction*>(o)) action->setEnabled(enabled);
    if (auto* w = qobject_cast<QWidget*>(o)) w->setEnabled(enabled);
}

void Form1::SetChecked(std::string_view name, bool checked) {
    // Only menu actions are ticked through here; a checkable widget of that name would be left
    // unchanged.
    if (auto* action = qobject_cast<QAction*>(Find(name))) action->setChecked(checked);
}

void Form1::SetHint(std::string_view name, const std::string& hint) {
    if (QWidget* w = Widget(name)) w->setToolTip(Q(hint));
}

void Form1::SetAccessible(std::string_view name, const std::string& accessibleName,
                          const std::string& description) {
    QWidget* w = Widget(name);
    if (!w) return;
    w->setAccessibleName(Q(accessibleName));
    w->setAccessibleDescription(Q(description));
}

void Form1::SwitchTimer(Timer t, bool on) {
    QTimer* timer = t == Timer::timer1 ? timer1_ : Timer2_;
    if (on) {
        // Starting a timer that is already running begins its interval afresh.
        timer->start();
    } else {
        timer->stop();
    }
}

void Form1::RestoreTicks() {
    // Qt ticks or unticks a checkable item by itself when it is chosen; the
    // ticks are the presenter's, which sets them again when they change.
    QAction* const items[] = {ui_->Com11, ui_->Com21, ui_->com31, ui_->Com41};
    // setChecked emits toggled but not triggered, so restoring the ticks does not run the port
    // handlers again.
    for (std::size_t i = 0; i < ticks_.size() && i < 4; ++i) items[i]->setChecked(ticks_[i]);
    // portExtras_[0] is the separator, hence the offset of one. With six ticks, ticks_[4] goes to
    // portExtras_[1] and ticks_[5] to portExtras_[2].
    for (int i = 0; i + 1 < portExtras_.size() && 4 + i < static_cast<int>(ticks_.size()); ++i)
        portExtras_[i + 1]->setChecked(ticks_[static_cast<std::size_t>(4 + i)]);
}

// Replaces the extra items and the remembered ticks as a whole. RestoreTicks expects the extras to
// begin at ticks_[4], so `fixed` must hold exactly four items, in the order Com1 to Com4.
void Form1::SetPortMenu(const std::vector<presentation::PortMenuItem>& fixed,
                        const std::vector<presentation::PortMenuItem>& extras) {
    tickedPort_.clear();
    ticks_.clear();
    for (const auto& items : {fixed, extras})
        for (const presentation::PortMenuItem& item : items) ticks_.push_back(item.checked);
    QAction* const items[] = {ui_->Com11, ui_->Com21, ui_->com31, ui_->Com41};
    for (std::size_t i = 0; i < fixed.size() && i < 4; ++i) {
        items[i]->setChecked(fixed[i].checked);
        if (fixed[i].checked) tickedPort_ = Q(fixed[i].name);
    }
    // Deleting an action also takes it out of the menu, so no separate removal is needed.
    for (QAction* item : std::as_const(portExtras_)) delete item;
    portExtras_.clear();
    // Kept in the list with the items so that the next call deletes it too. It is added even when
    // there are no extras.
    portExtras_.append(ui_->N2->addSeparator());
    for (const presentation::PortMenuItem& extra : extras) {
        QAction* item = ui_->N2->addAction(Q(extra.caption));
        item->setCheckable(true);
        item->setChecked(extra.checked);
        item->setData(Q(extra.name));
        // A ticked fixed port takes precedence, and among the extras the first ticked one counts.
        if (extra.checked && tickedPort_.isEmpty()) tickedPort_ = Q(extra.name);
        // The name is copied because `extra` belongs to the caller's list, which need not exist
        // any more when the item is chosen.
        connect(item, &QAction::triggered, this, [this, name = extra.name] {
            RestoreTicks();
            presenter_->PortChosen(name);
        });
        portExtras_.append(item);
    }
}

void Form1::SetStatusLine(const presentation::StatusLine& status) {
    // Kept whole, since the label may hold only a shortened form from which the text could not be
    // rebuilt.
    status_ = status;
    ShowStatusText();
}

void Form1::ShowStatusText() {
    QLabel* line = ui_->LinkStatus1;
    // Cuts the end of the line to the label's present width and marks the cut with an ellipsis;
    // the tooltip below carries the full text.
    line->setText(line->fontMetrics().elidedText(Q(status_.line), Qt::ElideRight, line->width()));
    line->setToolTip(Q(status_.full));
    // A screen reader reads the whole of it, as it reads every other control.
    line->setAccessibleDescription(Q(status_.full));
}

bool Form1::Confirm(const std::string& title, const std::string& text) {
    QMessageBox box(QMessageBox::Question, Q(title), Q(text), QMessageBox::Yes | QMessageBox::No,
                    this);
    // Otherwise Qt guesses the format, and text that looks like markup would be rendered instead
    // of shown as written.
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::No);
    // exec runs its own event loop until the box is answered, so timers and queued Drain calls can
    // reach the presenter meanwhile. Any result other than Yes counts as a refusal.
    return box.exec() == QMessageBox::Yes;
}

void Form1::ShowMessage(presentation::MessageKind kind, const std::string& title,
                        const std::string& text) {
    QMessageBox box(IconOf(kind), Q(title), Q(text), QMessageBox::Ok, this);
    box.setTextFormat(Qt::PlainText);
    // Blocks the caller until the box is closed, while events go on being handled as in Confirm.
    box.exec();
}

void Form1::FocusAtStart(std::string_view name) {
    auto* plain = qobject_cast<QPlainTextEdit*>(Find(name));
    if (!plain) return;
    plain->setFocus(Qt::OtherFocusReason);
    plain->moveCursor(QTextCursor::Start);
}

void Form1::RepaintNow(std::string_view name) {
    // repaint draws at once, whereas update would wait for the event loop, which a busy caller may
    // not return to for a while.
    if (QWidget* w = Widget(name)) w->repaint();
}

void Form1::OpenWebPage(const std::string& address) {
    // Only through the desktop's URL handler, never through a shell.
    const QUrl url(Q(address), QUrl::StrictMode);
    // StrictMode makes a malformed address invalid, and such an address is dropped without a
    // message.
    if (url.isValid()) QDesktopServices::openUrl(url);
}

void Form1::CloseWindow() { close(); }

}  // namespace vpdiag
