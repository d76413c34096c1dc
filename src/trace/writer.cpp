#include "trace/writer.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <string_view>
#include <system_error>

#include "trace/files.h"

namespace vpdiag::trace {

namespace {

constexpr const char* kExtension = ".trace";
// Prune the folder again after this much has been written in the session.
constexpr std::uint64_t kPruneEvery = 1ull << 20;
constexpr std::string_view kTruncated = "# truncated: the traces' size limit is reached\n";

}  // namespace

std::string TraceFolder() {
    const std::string base = files::StateHome();
    return base.empty() ? base : files::Join(files::Join(base, "vpdiag"), "traces");
}

void PruneTraces(const std::string& folder, std::uint64_t maxTotalBytes, const std::string& keep) {
    std::vector<files::FileEntry> found = files::RegularFiles(folder, kExtension);
    std::uint64_t total = 0;
    for (const files::FileEntry& f : found) total += f.size;
    std::sort(found.begin(), found.end(),
              [](const files::FileEntry& a, const files::FileEntry& b) { return a.path < b.path; });
    for (const files::FileEntry& f : found) {
        if (total <= maxTotalBytes) break;
        if (!keep.empty() && files::SameFile(f.path, keep)) continue;
        if (files::InUse(f.path)) continue;  // another session still writes it
        if (files::RemoveFile(f.path)) total -= f.size;
    }
}

Writer::Writer(Ring& ring, WriterOptions options, std::function<std::int64_t()> nowUs)
    : ring_(ring),
      options_(std::move(options)),
      nowUs_(std::move(nowUs)),
      formatter_(options_.noSyncAfter) {}

Writer::~Writer() { Stop(); }

void Writer::Start() {
    if (thread_.joinable()) return;
    error_.clear();
    std::error_code ec;
    if (options_.toFile && !options_.file.empty()) {
        file_ = options_.file;
        out_ = files::OpenForWriting(file_, true, ec);
        if (!out_) throw std::system_error(ec, file_);
    } else if (options_.toFile) {
        const std::string folder = options_.folder.empty() ? TraceFolder() : options_.folder;
        if (folder.empty())
            throw std::system_error(
                std::make_error_code(std::errc::no_such_file_or_directory),
                "neither XDG_STATE_HOME nor HOME names a folder for the traces");
        if ((ec = files::MakePrivateFolder(folder))) throw std::system_error(ec, folder);
        // The start time names the file; the process id keeps two tools apart.
        file_ = files::Join(
            folder, files::UtcStamp(true) + "-" + std::to_string(files::ProcessId()) + kExtension);
        out_ = files::OpenForWriting(file_, false, ec);
        if (!out_) throw std::system_error(ec, file_);
        PruneTraces(folder, options_.maxTotalBytes, file_);
    }
    if (out_) {
        const std::string header = Header(files::UtcStamp(false), options_.port);
        Write(header);
        written_ = header.size();
    }
    stop_ = false;
    thread_ = std::thread([this] { Run(); });
}

void Writer::Write(std::string_view text) {
    if (!out_ || error_) return;
    // The first failure is kept (a full disk, a file too large): the file
    // ends there and Stop() says so; the listeners go on.
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), out_) != text.size() || std::fflush(out_) != 0)
        error_ = std::error_code(errno ? errno : EIO, std::generic_category());
}

std::error_code Writer::Stop() {
    if (!thread_.joinable()) return error_;
    {
        std::lock_guard lock(stopMutex_);
        stop_ = true;
    }
    stopCv_.notify_all();
    thread_.join();
    if (out_) {
        if (!truncated_) Write("# ended " + files::UtcStamp(false) + "\n");
        if (std::fclose(out_) != 0 && !error_)
            error_ = std::error_code(errno, std::generic_category());
        out_ = nullptr;
        if (options_.file.empty())
            PruneTraces(files::FolderOf(file_), options_.maxTotalBytes, file_);
    }
    return error_;
}

int Writer::AddListener(Listener l) {
    std::lock_guard lock(listenersMutex_);
    listeners_.emplace(nextId_, std::move(l));
    return nextId_++;
}

void Writer::RemoveListener(int id) {
    std::lock_guard lock(listenersMutex_);
    listeners_.erase(id);
}

// The producers never signal: the writer looks every `period`, so a record
// costs the link thread no system call.
void Writer::Run() {
    std::unique_lock lock(stopMutex_);
    while (!stop_) {
        lock.unlock();
        Drain();
        lock.lock();
        stopCv_.wait_for(lock, options_.period, [this] { return stop_; });
    }
    lock.unlock();
    Drain(true);
}

void Writer::Drain(bool final) {
    std::vector<Line> lines;
    Record r;
    // A hole in the records comes as a kDropped record where it is.
    while (ring_.Pop(r)) formatter_.Format(r, lines);
    // Records lost after the last one: the end of the trace is the hole.
    if (final)
        if (const std::uint64_t dropped = ring_.TakeDropped()) {
            Record d;
            d.kind = Kind::kDropped;
            d.us = ring_.FirstLostUs();
            d.count = static_cast<std::uint32_t>(std::min<std::uint64_t>(dropped, UINT32_MAX));
            formatter_.Format(d, lines);
        }
    if (nowUs_) formatter_.Tick(nowUs_(), lines);
    if (!lines.empty()) Emit(lines);
}

void Writer::Emit(std::vector<Line>& lines) {
    if (out_ && !truncated_) {
        std::string text;
        for (const Line& l : lines) {
            if (written_ + text.size() + l.text.size() + 1 + kTruncated.size() >
                options_.maxTotalBytes) {
                // The session alone fills the bound: the file ends here, the
                // listeners still see every line.
                text += kTruncated;
                truncated_ = true;
                break;
            }
            text += l.text;
            text += '\n';
        }
        Write(text);  // flushed: a crash loses at most one period, and `tail -f` follows
        written_ += text.size();
        sincePrune_ += text.size();
        if (sincePrune_ >= kPruneEvery && options_.file.empty()) {
            sincePrune_ = 0;
            PruneTraces(files::FolderOf(file_), options_.maxTotalBytes, file_);
        }
    }
    std::lock_guard lock(listenersMutex_);
    for (auto& [id, listener] : listeners_) listener(lines);
}

}  // namespace vpdiag::trace
