// The protocol trace, live: every byte both ways as the trace writer formats
// it, coloured by whose it is, with the block boundaries, following the end;
// it can pause, save the trace shown or copy it. Its rules are the
// presentation's (TraceLog), the same as the Win32 window's.
#pragma once

#include <QDialog>
#include <QString>
#include <vector>

#include "presentation/trace_log.h"
#include "trace/format.h"
#include "trace/line_queue.h"

class QCheckBox;
class QPlainTextEdit;
class QPushButton;

namespace vpdiag {

namespace trace {
class Writer;
}
namespace presentation {
class Form1Presenter;
}

class TraceWindow : public QDialog {
    Q_OBJECT
  public:
    // Listens to `writer` while it lives; speaks the presenter's language.
    TraceWindow(trace::Writer& writer, const presentation::Form1Presenter& presenter,
                QWidget* parent = nullptr);
    ~TraceWindow() override;

    // The text shown (for saving, copying and the tests).
    QString Text() const;
    bool Paused() const { return log_.Paused(); }
    // Lines that came while paused, shown on resuming.
    std::size_t HeldLines() const { return log_.HeldLines(); }
    void SetPaused(bool paused);

  protected:
    void changeEvent(QEvent* event) override;

  private:
    // Writer thread: queues the lines for the UI thread.
    void Receive(const std::vector<trace::Line>& lines);
    void Drain();
    void Show(const presentation::TraceLog::Update& update);
    void Retranslate();
    void Save();

    trace::Writer& writer_;
    const presentation::Form1Presenter& presenter_;
    int listener_ = 0;
    QPlainTextEdit* view_ = nullptr;
    QCheckBox* follow_ = nullptr;
    QPushButton* pause_ = nullptr;
    QPushButton* save_ = nullptr;
    QPushButton* copy_ = nullptr;
    QPushButton* close_ = nullptr;
    presentation::TraceLog log_;
    trace::LineQueue queue_;
};

}  // namespace vpdiag
