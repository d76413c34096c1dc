// The protocol trace, live: every byte both ways as the trace writer formats
// it, with the block boundaries, following the end; it can pause, save the
// trace shown or copy it. A window of its own beside the main one, made when
// the Tools menu first asks for it and hidden, not destroyed, when closed.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>
#include <vector>

#include "presentation/status_text.h"
#include "presentation/trace_log.h"
#include "trace/format.h"
#include "trace/line_queue.h"
#include "win32/accessibility.h"

namespace vpdiag {
namespace trace {
class Writer;
}

namespace win32 {

class TraceWindow {
  public:
    // Listens to `writer` while it is shown. Owned by `owner`: it stays in
    // front of the main window and goes with it. `tr` gives its texts in the
    // window's language.
    TraceWindow(trace::Writer& writer, HWND owner, UINT dpi, presentation::Translate tr);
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
    bool Paused() const { return log_.Paused(); }
    // Lines that came while paused, shown on resuming.
    std::size_t HeldLines() const { return log_.HeldLines(); }
    void SetPaused(bool paused);
    // The texts in the window's language, again.
    void Retranslate();
    // What the window tells a screen reader of its trace text.
    const Accessibility& Accessible() const { return accessibility_; }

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
    void Show(const presentation::TraceLog::Update& update);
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
    presentation::Translate tr_;
    presentation::TraceLog log_;  // UI thread
    Accessibility accessibility_;
    trace::LineQueue queue_;
};

}  // namespace win32
}  // namespace vpdiag
