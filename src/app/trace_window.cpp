/*
 * Shows the trace writer's lines as they come. Receive takes them on the writer's thread and puts
 * them in queue_; Drain runs on the UI thread, passes them through log_, and Show appends to the
 * view what log_ hands back. The text to copy or save and the state of the pause are kept in log_,
 * and the view is a coloured picture of it. The constructor registers the listener last, when the
 * widgets stand, and the destructor removes it before any member goes.
 */
#include "app/trace_window.h"

#include "app/qtext.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QEvent>
#include <QFileDialog>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QVBoxLayout>

#include "presentation/presenter.h"
#include "trace/writer.h"

namespace vpdiag {

namespace {

QColor ColourOf(presentation::TraceRole role) {
    switch (role) {
        case presentation::TraceRole::kTester:
            return QColor(0x1f, 0x4e, 0xa8);  // blue
        case presentation::TraceRole::kUnit:
            return QColor(0x1c, 0x7a, 0x2c);  // green
        case presentation::TraceRole::kTrouble:
            return QColor(0xb0, 0x1c, 0x1c);  // red
        // Leaves for the grey below, which a value outside the enumeration gets too.
        case presentation::TraceRole::kEvent:
            break;
    }
    return QColor(0x55, 0x55, 0x55);  // the line's own events
}

}  // namespace

// Both references are kept, not copied: the writer is needed up to the destructor and the
// presenter for every translation, so both must outlive the window.
TraceWindow::TraceWindow(trace::Writer& writer, const presentation::Form1Presenter& presenter,
                         QWidget* parent)
    : QDialog(parent), writer_(writer), presenter_(presenter) {
    // The object names stay the same in every language, unlike the labels, so a widget can be
    // found by them.
    setObjectName(QStringLiteral("TraceWindow"));
    resize(720, 480);

    view_ = new QPlainTextEdit(this);
    view_->setObjectName(QStringLiteral("TraceView"));
    view_->setReadOnly(true);
    // Show starts a block for each line, so this limit counts trace lines. Another number here
    // would let the view drift apart from log_'s text, which is what gets copied and saved.
    view_->setMaximumBlockCount(static_cast<int>(presentation::TraceLog::kMaxLines));
    view_->setLineWrapMode(QPlainTextEdit::NoWrap);
    view_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));

    follow_ = new QCheckBox(this);
    follow_->setObjectName(QStringLiteral("TraceFollow"));
    follow_->setChecked(true);
    pause_ = new QPushButton(this);
    pause_->setObjectName(QStringLiteral("TracePause"));
    pause_->setCheckable(true);
    save_ = new QPushButton(this);
    save_->setObjectName(QStringLiteral("TraceSave"));
    copy_ = new QPushButton(this);
    copy_->setObjectName(QStringLiteral("TraceCopy"));
    close_ = new QPushButton(this);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(follow_);
    buttons->addStretch(1);
    buttons->addWidget(pause_);
    buttons->addWidget(save_);
    buttons->addWidget(copy_);
    buttons->addWidget(close_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(view_, 1);
    layout->addLayout(buttons);
    // Gives the widgets their first labels, so it has to follow the creation of all of them.
    Retranslate();

    // Connected to toggled, not clicked, so that a change of the button made in code takes the
    // same path as a press.
    connect(pause_, &QPushButton::toggled, this, &TraceWindow::SetPaused);
    connect(save_, &QPushButton::clicked, this, &TraceWindow::Save);
    connect(copy_, &QPushButton::clicked, this,
            [this] { QApplication::clipboard()->setText(Text()); });
    connect(close_, &QPushButton::clicked, this, &QDialog::close);

    listener_ =
        writer_.AddListener([this](const std::vector<trace::Line>& lines) { Receive(lines); });
}

// A Drain still posted at this point does no harm: Qt discards the events pending for an object
// when it is destroyed.
TraceWindow::~TraceWindow() { writer_.RemoveListener(listener_); }

void TraceWindow::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    // Qt sends this event after a translator is installed or removed, so an open window changes
    // its labels without being built again.
    if (event->type() == QEvent::LanguageChange) Retranslate();
}

void TraceWindow::Retranslate() {
    const presentation::TraceTexts texts =
        presentation::TraceWindowTexts([this](std::string_view context, std::string_view source) {
            return presenter_.Tr(context, source);
        });
    setWindowTitle(Q(texts.title));
    view_->setAccessibleName(Q(texts.title));
    follow_->setText(Q(texts.follow));
    // The label names what the next press does, so it depends on the pause as well as on the
    // language; SetPaused calls Retranslate for this reason.
    pause_->setText(Q(Paused() ? texts.resume : texts.pause));
    save_->setText(Q(texts.save));
    copy_->setText(Q(texts.copy));
    close_->setText(Q(texts.close));
}

void TraceWindow::Receive(const std::vector<trace::Line>& lines) {
    // Queued: the writer thread never waits for the window.
    if (queue_.Put(lines))
        QMetaObject::invokeMethod(this, &TraceWindow::Drain, Qt::QueuedConnection);
}

// Lines held back during a pause do not come out here but through SetPaused, when it resumes.
void TraceWindow::Drain() { Show(log_.Receive(queue_.Take())); }

void TraceWindow::Show(const presentation::TraceLog::Update& update) {
    // The widget drops the oldest lines itself past the same bound.
    for (const trace::Line& line : update.append) {
        const presentation::TraceLineLook look = presentation::LookOf(line);
        QTextCharFormat format;
        format.setForeground(ColourOf(look.role));
        if (look.bold) format.setFontWeight(QFont::Bold);
        // A cursor of its own on the document leaves the user's caret and selection in the view
        // alone.
        QTextCursor cursor(view_->document());
        cursor.movePosition(QTextCursor::End);
        // The break goes before a line, not after it: "a" fills the block an empty document
        // already has, "b" opens a second, and no blank line trails at the end.
        if (!view_->document()->isEmpty()) cursor.insertBlock();
        cursor.insertText(Q(line.text), format);
    }
    // Scrolls once per batch, and not at all when nothing was appended, so pausing does not move
    // the view.
    if (!update.append.empty() && follow_->isChecked())
        view_->verticalScrollBar()->setValue(view_->verticalScrollBar()->maximum());
}

QString TraceWindow::Text() const { return Q(log_.Text()); }

void TraceWindow::SetPaused(bool paused) {
    // When called from code, setChecked emits toggled, which enters this method again with the
    // same value; the inner call finds the button right and goes no deeper. The outer call then
    // repeats the rest, so log_.SetPaused has to bear the same value twice.
    if (pause_->isChecked() != paused) pause_->setChecked(paused);
    Show(log_.SetPaused(paused));
    Retranslate();
}

void TraceWindow::Save() {
    const auto tr = [this](std::string_view context, std::string_view source) {
        return presenter_.Tr(context, source);
    };
    const presentation::TraceTexts texts = presentation::TraceWindowTexts(tr);
    const QString path =
        QFileDialog::getSaveFileName(this, Q(texts.saveTitle), QString(), Q(texts.saveFilter));
    // The user cancelled the dialog. Lines may go on arriving while it is open, and the save below
    // takes log_ as it stands afterwards.
    if (path.isEmpty()) return;
    const std::string error = log_.Save(path.toStdString(), tr);
    if (!error.empty()) QMessageBox::warning(this, windowTitle(), Q(error));
}

}  // namespace vpdiag
