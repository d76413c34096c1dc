#include "app/trace_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QVBoxLayout>

#include "trace/writer.h"

namespace vpdiag {

namespace {

// The window keeps the newest lines only; the file keeps them all.
constexpr int kMaxLines = 20000;

QColor ColourOf(const trace::Record& r) {
    switch (r.kind) {
        case trace::Kind::kTesterByte:
        case trace::Kind::kEcho:
            return QColor(0x1f, 0x4e, 0xa8);  // the tester: blue
        case trace::Kind::kUnitByte:
        case trace::Kind::kCounter:
        case trace::Kind::kComplement:
            return QColor(0x1c, 0x7a, 0x2c);  // the unit: green
        case trace::Kind::kNoEcho:
        case trace::Kind::kNoCounter:
        case trace::Kind::kNoComplement:
        case trace::Kind::kStall:
        case trace::Kind::kNoSync:
        case trace::Kind::kDropped:
            return QColor(0xb0, 0x1c, 0x1c);  // trouble: red
        default:
            return QColor(0x55, 0x55, 0x55);  // the line's own events
    }
}

bool IsAnomaly(const trace::Line& line) { return line.text.find('!') != std::string::npos; }

}  // namespace

TraceWindow::TraceWindow(trace::Writer& writer, QWidget* parent)
    : QDialog(parent), writer_(writer) {
    setObjectName(QStringLiteral("TraceWindow"));
    setWindowTitle(tr("Protocol trace"));
    resize(720, 480);

    view_ = new QPlainTextEdit(this);
    view_->setObjectName(QStringLiteral("TraceView"));
    view_->setReadOnly(true);
    view_->setMaximumBlockCount(kMaxLines);
    view_->setLineWrapMode(QPlainTextEdit::NoWrap);
    view_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    view_->setAccessibleName(tr("Protocol trace"));

    follow_ = new QCheckBox(tr("Follow the end"), this);
    follow_->setObjectName(QStringLiteral("TraceFollow"));
    follow_->setChecked(true);
    pause_ = new QPushButton(tr("Pause"), this);
    pause_->setObjectName(QStringLiteral("TracePause"));
    pause_->setCheckable(true);
    auto* save = new QPushButton(tr("Save…"), this);
    save->setObjectName(QStringLiteral("TraceSave"));
    auto* copy = new QPushButton(tr("Copy"), this);
    copy->setObjectName(QStringLiteral("TraceCopy"));
    auto* close = new QPushButton(tr("Close"), this);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(follow_);
    buttons->addStretch(1);
    buttons->addWidget(pause_);
    buttons->addWidget(save);
    buttons->addWidget(copy);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(view_, 1);
    layout->addLayout(buttons);

    connect(pause_, &QPushButton::toggled, this, &TraceWindow::SetPaused);
    connect(save, &QPushButton::clicked, this, &TraceWindow::Save);
    connect(copy, &QPushButton::clicked, this,
            [this] { QApplication::clipboard()->setText(Text()); });
    connect(close, &QPushButton::clicked, this, &QDialog::close);

    listener_ =
        writer_.AddListener([this](const std::vector<trace::Line>& lines) { Receive(lines); });
}

TraceWindow::~TraceWindow() { writer_.RemoveListener(listener_); }

void TraceWindow::Receive(const std::vector<trace::Line>& lines) {
    // Queued: the writer thread never waits for the window.
    if (queue_.Put(lines))
        QMetaObject::invokeMethod(this, &TraceWindow::Drain, Qt::QueuedConnection);
}

void TraceWindow::Drain() {
    std::vector<trace::Line> lines = queue_.Take();
    if (Paused()) {
        held_.insert(held_.end(), lines.begin(), lines.end());
        return;
    }
    for (const trace::Line& line : lines) Append(line);
}

void TraceWindow::Append(const trace::Line& line) {
    QTextCharFormat format;
    format.setForeground(IsAnomaly(line) ? QColor(0xb0, 0x1c, 0x1c) : ColourOf(line.record));
    if (line.blockStart) format.setFontWeight(QFont::Bold);
    QTextCursor cursor(view_->document());
    cursor.movePosition(QTextCursor::End);
    if (!view_->document()->isEmpty()) cursor.insertBlock();
    cursor.insertText(QString::fromStdString(line.text), format);
    if (follow_->isChecked())
        view_->verticalScrollBar()->setValue(view_->verticalScrollBar()->maximum());
}

QString TraceWindow::Text() const { return view_->toPlainText(); }

bool TraceWindow::Paused() const { return pause_->isChecked(); }

void TraceWindow::SetPaused(bool paused) {
    if (pause_->isChecked() != paused) pause_->setChecked(paused);
    pause_->setText(paused ? tr("Resume") : tr("Pause"));
    if (!paused) {
        for (const trace::Line& line : held_) Append(line);
        held_.clear();
    }
}

void TraceWindow::Save() {
    const QString path = QFileDialog::getSaveFileName(this, tr("Save the trace"), QString(),
                                                      tr("Trace (*.trace *.txt)"));
    if (path.isEmpty()) return;
    QFile file(path);
    const QByteArray bytes = Text().toUtf8() + '\n';
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        QMessageBox::warning(this, windowTitle(), tr("Cannot write %1.").arg(path));
}

}  // namespace vpdiag
