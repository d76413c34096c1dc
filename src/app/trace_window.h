// The protocol trace, live: every byte both ways as the trace writer formats
// it, coloured by direction, with the block boundaries, following the end;
// it can pause, save the trace shown or copy it.
#pragma once

#include <QDialog>
#include <QStringList>
#include <vector>

#include "trace/format.h"
#include "trace/line_queue.h"

class QCheckBox;
class QPlainTextEdit;
class QPushButton;

namespace vpdiag {

namespace trace {
class Writer;
}

class TraceWindow : public QDialog {
    Q_OBJECT
  public:
    // Listens to `writer` while it lives.
    explicit TraceWindow(trace::Writer& writer, QWidget* parent = nullptr);
    ~TraceWindow() override;

    // The text shown (for saving, copying and the tests).
    QString Text() const;
    bool Paused() const;
    // Lines that came while paused, shown on resuming.
    std::size_t HeldLines() const { return held_.size(); }
    void SetPaused(bool paused);

  private:
    // Writer thread: queues the lines for the UI thread.
    void Receive(const std::vector<trace::Line>& lines);
    void Drain();
    void Append(const trace::Line& line);
    void Save();

    trace::Writer& writer_;
    int listener_ = 0;
    QPlainTextEdit* view_ = nullptr;
    QCheckBox* follow_ = nullptr;
    QPushButton* pause_ = nullptr;
    trace::LineQueue queue_;
    std::vector<trace::Line> held_;  // lines that came while paused (UI thread)
};

}  // namespace vpdiag
