/*
 * Keeps the newest protocol trace lines for a window and tells the window how to change its own
 * text to match. Lines enter through Receive: while following they go straight to Show, while
 * paused they wait in held_ until SetPaused(false) passes them on. Show alone adds to shown_, and
 * Text and Save read from it, so held lines appear in neither. The window has to apply each Update
 * in the order returned, or its text drifts away from shown_.
 */
#include "presentation/trace_log.h"

#include <cstdio>
#include <system_error>

#include "i18n/texts.h"
#include "trace/files.h"

namespace vpdiag::presentation {

namespace {

// The macros below repeat this context as a literal, so a change here must be made there too.
constexpr char kTraceContext[] = "vpdiag::TraceWindow";

}  // namespace

TraceLineLook LookOf(const trace::Line& line) {
    TraceLineLook look;
    // Set before the early return below, so a trouble line that starts a block is still bold.
    look.bold = line.blockStart;
    // A line the writer marked as an anomaly is trouble, whoever's it is.
    if (line.text.find('!') != std::string::npos) {
        look.role = TraceRole::kTrouble;
        return look;
    }
    switch (line.record.kind) {
        case trace::Kind::kTesterByte:
        case trace::Kind::kEcho:
            look.role = TraceRole::kTester;
            break;
        case trace::Kind::kUnitByte:
        case trace::Kind::kCounter:
        case trace::Kind::kComplement:
            look.role = TraceRole::kUnit;
            break;
        case trace::Kind::kNoEcho:
        case trace::Kind::kNoCounter:
        case trace::Kind::kNoComplement:
        case trace::Kind::kStall:
        case trace::Kind::kNoSync:
        case trace::Kind::kDropped:
            look.role = TraceRole::kTrouble;
            break;
        default:
            look.role = TraceRole::kEvent;
            break;
    }
    return look;
}

TraceTexts TraceWindowTexts(const Translate& tr) {
    const auto t = [&tr](std::string_view source) { return tr(kTraceContext, source); };
    // Filled by position, and every member is a string: an entry out of TraceTexts' order would
    // compile and label the wrong control.
    return {
        t(VPDIAG_TRANSLATE_NOOP("vpdiag::TraceWindow", "Protocol trace")),
        t(VPDIAG_TRANSLATE_NOOP("vpdiag::TraceWindow", "Follow the end")),
        t(VPDIAG_TRANSLATE_NOOP("vpdiag::TraceWindow", "Pause")),
        t(VPDIAG_TRANSLATE_NOOP("vpdiag::TraceWindow", "Resume")),
        t(VPDIAG_TRANSLATE_NOOP("vpdiag::TraceWindow", "Save…")),
        t(VPDIAG_TRANSLATE_NOOP("vpdiag::TraceWindow", "Copy")),
        t(VPDIAG_TRANSLATE_NOOP("vpdiag::TraceWindow", "Close")),
        t(VPDIAG_TRANSLATE_NOOP("vpdiag::TraceWindow", "Save the trace")),
        t(VPDIAG_TRANSLATE_NOOP("vpdiag::TraceWindow", "Trace (*.trace *.txt)")),
    };
}

TraceLog::Update TraceLog::Receive(std::vector<trace::Line> lines) {
    if (!paused_) return Show(std::move(lines));
    for (trace::Line& line : lines) held_.push_back(std::move(line));
    while (held_.size() > kMaxLines) held_.pop_front();
    return {};
}

TraceLog::Update TraceLog::SetPaused(bool paused) {
    if (paused == paused_) return {};
    paused_ = paused;
    if (paused_) return {};
    std::vector<trace::Line> held(std::make_move_iterator(held_.begin()),
                                  std::make_move_iterator(held_.end()));
    // The moved-from lines still sit in the deque; left there, they would count in HeldLines and
    // come up again on the next resume.
    held_.clear();
    return Show(std::move(held));
}

// Gives back no Update, so the window empties its own text itself.
void TraceLog::Clear() {
    paused_ = false;
    shown_.clear();
    held_.clear();
}

TraceLog::Update TraceLog::Show(std::vector<trace::Line> lines) {
    Update update;
    // More than the window keeps at once: only the newest of them go in.
    if (lines.size() > kMaxLines) lines.erase(lines.begin(), lines.end() - kMaxLines);
    for (const trace::Line& line : lines) shown_.push_back(line.text);
    // With 19990 lines shown and 30 new ones, 20 go and dropOldest is 20. The batch was cut to
    // kMaxLines above, so dropOldest never exceeds what was shown before and the window can drop
    // first, then append.
    while (shown_.size() > kMaxLines) {
        shown_.pop_front();
        ++update.dropOldest;
    }
    update.append = std::move(lines);
    return update;
}

std::string TraceLog::Text() const {
    std::string text;
    for (const std::string& line : shown_) {
        if (!text.empty()) text += '\n';
        text += line;
    }
    return text;
}

std::string TraceLog::Save(const std::string& path, const Translate& tr) const {
    std::error_code ec;
    std::FILE* out = trace::files::OpenForWriting(path, true, ec);
    bool written = false;
    if (out) {
        const std::string text = Text() + "\n";
        written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
        // fclose writes out what is still buffered, so a full disk may show only here; it comes
        // first in the condition so that the file is closed even after a short write.
        written = std::fclose(out) == 0 && written;
    }
    if (written) return {};
    //: The trace could not be saved; %1 is the file.
    return ArgText(
        tr(kTraceContext, VPDIAG_TRANSLATE_NOOP("vpdiag::TraceWindow", "Cannot write %1.")), path);
}

}  // namespace vpdiag::presentation
