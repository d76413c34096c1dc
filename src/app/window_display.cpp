#include "app/window_display.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <utility>

namespace vpdiag {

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
        QWidget* w = Widget(c);
        if (auto* plain = qobject_cast<QPlainTextEdit*>(w)) {
            plain->setPlainText(text);
        } else if (auto* rich = qobject_cast<QTextEdit*>(w)) {
            rich->setPlainText(text);
        } else if (auto* label = qobject_cast<QLabel*>(w)) {
            label->setText(text);
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            button->setText(text);
        }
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
    Post([this, c, text = QString::fromStdString(text)] {
        if (QWidget* w = Widget(c)) w->setToolTip(text);
    });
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
