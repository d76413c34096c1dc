// The trace's writer thread: drains the ring every few milliseconds, formats
// the records, appends the lines to the session's file and hands them to the
// live listeners (the Trace window). The link thread never waits for it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "trace/format.h"
#include "trace/ring.h"
#include "trace/sink.h"

namespace vpdiag::trace {

// Paths are UTF-8.
struct WriterOptions {
    // Where the session's file goes; empty: TraceFolder().
    std::string folder;
    // Exactly this file instead (a file the user named, e.g. the command
    // line's --trace): replaced if it exists, and nothing is pruned, since
    // its folder is the user's and not the traces' folder.
    std::string file;
    // No file at all, listeners only.
    bool toFile = true;
    // All trace files in the folder together stay within this; the oldest go first.
    std::uint64_t maxTotalBytes = kMaxTraceBytes;
    // The port named in the file's header.
    std::string port;
    std::chrono::milliseconds period{25};
    std::chrono::milliseconds noSyncAfter{3000};
};

// $XDG_STATE_HOME/vpdiag/traces, or ~/.local/state/vpdiag/traces when the
// variable is unset or not an absolute path (as the XDG base directory rules
// say); %LOCALAPPDATA%\vpdiag\traces on Windows; empty when HOME names no
// folder either: then no trace is kept.
std::string TraceFolder();

// Removes the oldest trace files (by name, which is their start time) until
// the files in `folder` take at most `maxTotalBytes`; `keep`, and any file
// another session is still writing, are never removed.
void PruneTraces(const std::string& folder, std::uint64_t maxTotalBytes,
                 const std::string& keep = {});

class Writer {
  public:
    // A batch of lines, in order; called on the writer thread.
    using Listener = std::function<void(const std::vector<Line>& lines)>;

    // `nowUs` reads the same clock as the records' times (Sink::NowUs); it
    // lets the writer mark a missing synchronisation while the line is quiet.
    Writer(Ring& ring, WriterOptions options, std::function<std::int64_t()> nowUs = {});
    ~Writer();  // Stop()
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    // Creates the session's file (throws std::system_error when it cannot:
    // no folder for the traces, a named file that is not a regular file) and
    // starts the thread. Folders it makes are the user's alone (0700), the
    // session's file too (0600).
    void Start();
    // Drains what is left, ends and closes the file. Returns the first error
    // writing the file met (the file ends at that point, without its "# ended"
    // line), or none. Without a running thread, returns the last run's.
    std::error_code Stop();

    // The session's file, empty before Start or without a file.
    std::string File() const { return file_; }

    // Listeners may be added and removed at any time from any thread but
    // their own callback; after RemoveListener returns, it is not called again.
    int AddListener(Listener l);
    void RemoveListener(int id);

  private:
    void Run();
    void Drain(bool final = false);
    void Emit(std::vector<Line>& lines);
    void Write(std::string_view text);

    Ring& ring_;
    const WriterOptions options_;
    std::function<std::int64_t()> nowUs_;
    Formatter formatter_;
    std::string file_;
    std::FILE* out_ = nullptr;
    std::uint64_t written_ = 0;     // bytes in the session's file
    std::uint64_t sincePrune_ = 0;  // bytes written since the folder was last pruned
    bool truncated_ = false;        // the file reached the whole bound: no more lines go in
    std::error_code error_;         // the first failure to write the file

    std::mutex listenersMutex_;
    std::map<int, Listener> listeners_;
    int nextId_ = 1;

    std::mutex stopMutex_;
    std::condition_variable stopCv_;
    bool stop_ = false;
    std::thread thread_;
};

// The ring, the link's sink and the writer of one session, in one piece.
class Recorder {
  public:
    explicit Recorder(WriterOptions options = {}, Sink::NowFn now = {}, std::size_t capacity = 8192)
        : ring_(capacity),
          sink_(ring_, std::move(now)),
          writer_(ring_, std::move(options), [this] { return sink_.NowUs(); }) {}

    Sink& TraceSink() { return sink_; }
    Writer& TraceWriter() { return writer_; }
    void Start() { writer_.Start(); }
    std::error_code Stop() { return writer_.Stop(); }

  private:
    Ring ring_;
    Sink sink_;
    Writer writer_;
};

}  // namespace vpdiag::trace
