// The protocol trace, live: every byte both ways as the trace writer formats
// it, with the block boundaries, following the end; it can pause, save the
// trace shown or copy it. A window of its own beside the main one, made when
// the Tools menu first asks for it and hidden, not destroyed, when closed.
#pragma once

#include <windows.h>

#include <cstddef>
#include <deque>
#include <string>
#include <vector>

#include "trace/format.h"
#include "trace/line_queue.h"

namespace vpdiag {
namespace trace {
class Writer;
}

namespace win32 {

class TraceWindow {
  public:
    // Listens to `writer` while it is shown. Owned by `owner`: it stays in
    // front of the main window and goes with it.
    TraceWindow(trace::Writer& writer, HWND owner, UINT dpi);
    ~TraceWindow();
    TraceWindow(const TraceWindow&) = delete;
    TraceWindow& operator=(const TraceWindow&) = delete;

    // Shows the window, empty: the lines from now on. Already shown: to the
    // front, keeping what it shows.
    void Show();
    HWND Window() const { return hwnd_; }
    bool Visible() const { return IsWindowVisible(hwnd_) != FALSE; }

    // The text shown, one line per trace line ("\n" between them).
    std::wstring Text() const;
    bool Paused() const { return paused_; }
    // Lines that came while paused, shown on resuming.
    std::size_t HeldLines() const { return held_.size(); }
    void SetPaused(bool paused);
    // The texts in the current language.
    void Retranslate();

  private:
    static LRESULT CALLBACK Procedure(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    LRESULT Handle(UINT msg, WPARAM wp, LPARAM lp);
    void Hide();
    void Layout();
    void MakeFonts();
    int Scale(int v) const { return MulDiv(v, static_cast<int>(dpi_), 96); }

    // Writer thread: queues the lines for the UI thread.
    void Receive(const std::vector<trace::Line>& lines);
    void Drain();
    void Append(const std::vector<trace::Line>& lines);
    void Copy();
    void Save();

    trace::Writer& writer_;
    HWND hwnd_ = nullptr;
    // The window the writer thread posts to: set once, before it listens.
    // (hwnd_ goes null on the UI thread when the owner's end destroys it.)
    HWND target_ = nullptr;
    int listener_ = 0;  // while shown
    HWND view_ = nullptr;
    HWND follow_ = nullptr;
    HWND pause_ = nullptr;
    HWND save_ = nullptr;
    HWND copy_ = nullptr;
    HWND close_ = nullptr;
    HFONT font_ = nullptr;       // the buttons'
    HFONT fixedFont_ = nullptr;  // the trace's
    UINT dpi_ = 96;
    bool paused_ = false;
    std::size_t shownLines_ = 0;
    std::deque<trace::Line> held_;  // lines that came while paused (UI thread)
    trace::LineQueue queue_;
};

}  // namespace win32
}  // namespace vpdiag
