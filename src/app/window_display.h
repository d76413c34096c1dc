// The window's side of the Display interface.
//
// Changes come from the UI thread and from the link thread (the port's receive
// event). They reach the widgets in the order they were made, and the link
// thread never waits for the UI thread: every change becomes a small record in
// a FIFO. A change made on the UI thread is applied at once, after everything
// queued before it; a change made elsewhere is queued and one drain is posted
// to the UI thread's event loop.
#pragma once

#include <QObject>
#include <QString>
#include <array>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

#include "dialogue/display.h"
#include "faults/catalogue.h"

class QTimer;
class QWidget;

namespace vpdiag {

inline constexpr std::size_t kControlCount = static_cast<std::size_t>(Control::t5e) + 1;

class WindowDisplay : public QObject, public Display {
    Q_OBJECT
  public:
    struct Targets {
        std::array<QWidget*, kControlCount> controls{};  // by Control; null: ignored
        QTimer* timer1 = nullptr;
        QTimer* Timer2 = nullptr;
        std::function<void(const QString& name)> tickPort;   // runs on the UI thread
        std::function<void(const QString& text)> showError;  // runs on the UI thread
    };

    // Lives on the thread that creates it, which must be the UI thread.
    explicit WindowDisplay(QObject* parent = nullptr);
    // Before the first change, on the UI thread.
    void Attach(Targets targets);

    void SetText(Control c, const std::string& text) override;
    void SetVisible(Control c, bool visible) override;
    void SetEnabled(Control c, bool enabled) override;
    void SetHint(Control c, const std::string& text) override;
    void SwitchTimer(Timer t, bool on) override;
    void TickPort(const std::string& name) override;
    void ShowError(const std::string& text) override;
    void ShowFailure(const std::exception& error) override;

    // The dialogue speaks in its own (as specified) texts; the window shows
    // them through the installed translator, looked up by that source text
    // when a change is applied. After a language switch this renders again
    // what the dialogue put up: "Проверка Ошибок" and a fault entry in Memo2
    // (an entry in the catalogue of `lang`), unless the user has edited it
    // since, and the fault buttons' hints. UI thread only.
    void Retranslate(CatalogueLanguage lang);

  private:
    using Change = std::function<void()>;

    void Post(Change change);
    void DrainPosted();
    void Drain();
    QWidget* Widget(Control c) const;
    QTimer* TimerOf(Timer t) const;

    void ShowMemo2(const QString& source);
    void ShowHint(Control c, const QString& source);

    Targets targets_;
    // What the dialogue last put up, as it gave it, and what Memo2 then
    // showed. Touched only by applied changes and Retranslate (UI thread).
    QString memo2Source_;
    QString memo2Shown_;
    std::array<QString, kControlCount> hintSource_;
    std::mutex mutex_;
    std::deque<Change> queue_;   // guarded by mutex_
    bool drainPending_ = false;  // guarded by mutex_
};

}  // namespace vpdiag
