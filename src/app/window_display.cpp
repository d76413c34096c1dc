#include "app/window_display.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <optional>
#include <utility>

#include "app/error_box.h"

namespace vpdiag {

namespace {

// The texts the dialogue writes, as it writes them: the translation's sources.
//: Shown in the description area while the fault memory is read.
const char* const kCheckingSource = QT_TRANSLATE_NOOP("vpdiag", "Проверка Ошибок");
//: Tool tip of a fault button, followed by how often the fault occurred. Keep the trailing blank.
const char* const kHintPrefixSource = QT_TRANSLATE_NOOP("vpdiag", "Сетчик ошибок ");

void SetWidgetText(QWidget* w, const QString& text) {
    if (auto* plain = qobject_cast<QPlainTextEdit*>(w)) {
        plain->setPlainText(text);
    } else if (auto* rich = qobject_cast<QTextEdit*>(w)) {
        rich->setPlainText(text);
    } else if (auto* label = qobject_cast<QLabel*>(w)) {
        label->setText(text);
    } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        button->setText(text);
    }
}

QString Tr(const char* source) { return QCoreApplication::translate("vpdiag", source); }

// The code whose entry `text` is, in any of the catalogues.
std::optional<std::uint8_t> FaultEntryCode(const std::string& text) {
    if (text.empty()) return std::nullopt;
    for (CatalogueLanguage lang : {CatalogueLanguage::kAsSpecified, CatalogueLanguage::kEnglish,
                                   CatalogueLanguage::kRussian}) {
        for (int code = 0x50; code <= 0x5E; ++code) {
            if (FaultCatalogueText(static_cast<std::uint8_t>(code), lang) == text)
                return static_cast<std::uint8_t>(code);
        }
    }
    return std::nullopt;
}

}  // namespace

WindowDisplay::WindowDisplay(QObject* parent) : QObject(parent) {}

void WindowDisplay::Attach(Targets targets) { targets_ = std::move(targets); }

QWidget* WindowDisplay::Widget(Control c) const {
    const auto i = static_cast<std::size_t>(c);
    return i < targets_.controls.size() ? targets_.controls[i] : nullptr;
}

QTimer* WindowDisplay::TimerOf(Timer t) const {
    return t == Timer::timer1 ? targets_.timer1 : targets_.Timer2;
}

void WindowDisplay::SetText(Control c, const std::string& text) {
    Post([this, c, text = QString::fromStdString(text)] {
        if (c == Control::Memo2) {
            ShowMemo2(text);
            return;
        }
        SetWidgetText(Widget(c), text);
    });
}

void WindowDisplay::SetVisible(Control c, bool visible) {
    Post([this, c, visible] {
        if (QWidget* w = Widget(c)) w->setVisible(visible);
    });
}

void WindowDisplay::SetEnabled(Control c, bool enabled) {
    Post([this, c, enabled] {
        if (QWidget* w = Widget(c)) w->setEnabled(enabled);
    });
}

void WindowDisplay::SetHint(Control c, const std::string& text) {
    Post([this, c, text = QString::fromStdString(text)] { ShowHint(c, text); });
}

void WindowDisplay::ShowMemo2(const QString& source) {
    memo2Source_ = source;
    const QString text =
        source == QString::fromUtf8(kCheckingSource) ? Tr(kCheckingSource) : source;
    QWidget* w = Widget(Control::Memo2);
    SetWidgetText(w, text);
    // As the widget reads it back, to tell later whether the user has typed in it.
    auto* plain = qobject_cast<QPlainTextEdit*>(w);
    memo2Shown_ = plain ? plain->toPlainText() : text;
}

void WindowDisplay::ShowHint(Control c, const QString& source) {
    const auto i = static_cast<std::size_t>(c);
    if (i < hintSource_.size()) hintSource_[i] = source;
    const QString prefix = QString::fromUtf8(kHintPrefixSource);
    QWidget* w = Widget(c);
    if (!w) return;
    w->setToolTip(source.startsWith(prefix) ? Tr(kHintPrefixSource) + source.mid(prefix.size())
                                            : source);
}

void WindowDisplay::Retranslate(CatalogueLanguage lang) {
    // Whatever is still queued renders in the new language when applied.
    Drain();
    auto* memo2 = qobject_cast<QPlainTextEdit*>(Widget(Control::Memo2));
    if (memo2 && memo2->toPlainText() == memo2Shown_) {
        if (auto code = FaultEntryCode(memo2Source_.toStdString())) {
            ShowMemo2(QString::fromStdString(FaultCatalogueText(*code, lang)));
            memo2->moveCursor(QTextCursor::Start);
        } else {
            ShowMemo2(memo2Source_);
        }
    }
    for (std::size_t i = 0; i < hintSource_.size(); ++i) {
        if (!hintSource_[i].isEmpty()) ShowHint(static_cast<Control>(i), hintSource_[i]);
    }
}

void WindowDisplay::SwitchTimer(Timer t, bool on) {
    Post([this, t, on] {
        QTimer* timer = TimerOf(t);
        if (!timer) return;
        if (!on) {
            timer->stop();
        } else if (!timer->isActive()) {
            // start() on a running timer would put its next tick off by a
            // whole interval; the watchdog relies on it ticking on.
            timer->start();
        }
    });
}

void WindowDisplay::TickPort(const std::string& name) {
    Post([this, name = QString::fromStdString(name)] {
        if (targets_.tickPort) targets_.tickPort(name);
    });
}

void WindowDisplay::ShowError(const std::string& text) {
    // Queued behind the changes made before it; the box waits for the user on
    // the UI thread only.
    Post([this, text = ShownError(text)] {
        if (targets_.showError) targets_.showError(text);
    });
}

void WindowDisplay::ShowFailure(const std::exception& error) {
    // Worded here, while the error still exists; shown as ShowError shows.
    Post([this, text = ShownError(error)] {
        if (targets_.showError) targets_.showError(text);
    });
}

void WindowDisplay::Post(Change change) {
    if (QThread::currentThread() == thread()) {
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(std::move(change));
        }
        Drain();
        return;
    }
    bool postDrain = false;
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(change));
        if (!drainPending_) drainPending_ = postDrain = true;
    }
    // Queued, so the link thread returns at once whatever the UI thread is doing.
    if (postDrain)
        QMetaObject::invokeMethod(this, &WindowDisplay::DrainPosted, Qt::QueuedConnection);
}

void WindowDisplay::DrainPosted() {
    {
        // Cleared before draining: a change queued from here on is either taken
        // by this drain or posts a drain of its own.
        std::lock_guard lock(mutex_);
        drainPending_ = false;
    }
    Drain();
}

void WindowDisplay::Drain() {
    for (;;) {
        Change change;
        {
            std::lock_guard lock(mutex_);
            if (queue_.empty()) return;
            change = std::move(queue_.front());
            queue_.pop_front();
        }
        // Applied without the lock: a widget may call back into the display.
        change();
    }
}

}  // namespace vpdiag
