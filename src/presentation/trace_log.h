// The live protocol trace as a window shows it, the same in both windows:
// the newest lines (the session's file keeps them all), paused or following,
// the lines that come while paused held back and shown on resuming, how each
// line looks, and the trace shown saved as UTF-8.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <vector>

#include "presentation/status_text.h"
#include "trace/format.h"

namespace vpdiag::presentation {

// How a line looks: whose it is (a colour), and whether it starts a block (bold).
enum class TraceRole { kTester, kUnit, kTrouble, kEvent };
struct TraceLineLook {
    TraceRole role = TraceRole::kEvent;
    bool bold = false;
    bool operator==(const TraceLineLook&) const = default;
};
TraceLineLook LookOf(const trace::Line& line);

// The trace window's texts in the window's language.
struct TraceTexts {
    std::string title, follow, pause, resume, save, copy, close, saveTitle, saveFilter;
};
TraceTexts TraceWindowTexts(const Translate& tr);

class TraceLog {
  public:
    // The lines shown, and the lines held while paused, at most: the oldest go first.
    static constexpr std::size_t kMaxLines = 20000;

    // What the window does with its text: append these lines, after taking
    // away this many of the oldest.
    struct Update {
        std::vector<trace::Line> append;
        std::size_t dropOldest = 0;
        bool empty() const { return append.empty() && dropOldest == 0; }
    };

    // Lines from the trace writer (UI thread).
    Update Receive(std::vector<trace::Line> lines);
    // Pausing holds what comes; resuming shows what was held.
    Update SetPaused(bool paused);
    bool Paused() const { return paused_; }
    std::size_t HeldLines() const { return held_.size(); }
    std::size_t ShownLines() const { return shown_.size(); }
    // The window shown afresh: empty, not paused.
    void Clear();

    // The lines shown, '\n' between them.
    std::string Text() const;
    // Writes the lines shown to `path` (UTF-8), one per line, as the
    // session's file has them. Empty on success, else the message.
    std::string Save(const std::string& path, const Translate& tr) const;

  private:
    Update Show(std::vector<trace::Line> lines);

    bool paused_ = false;
    std::deque<std::string> shown_;
    std::deque<trace::Line> held_;
};

}  // namespace vpdiag::presentation
