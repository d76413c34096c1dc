#include "trace/writer.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <string_view>
#include <system_error>

#include "trace/writer_os.h"

namespace vpdiag::trace {

namespace fs = std::filesystem;

namespace {

constexpr const char* kExtension = ".trace";
// Prune the folder again after this much has been written in the session.
constexpr std::uint64_t kPruneEvery = 1ull << 20;
constexpr std::string_view kTruncated = "# truncated: the traces' size limit is reached\n";

// "20261215T064333.123456Z": sorts as the times do.
std::string UtcStamp(bool forName) {
    const auto now = std::chrono::system_clock::now();
    const auto us =
        std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count();
    const std::time_t t = static_cast<std::time_t>(us / 1000000);
    std::tm tm{};
    ::gmtime_r(&t, &tm);
    char buf[64];
    if (forName)
        std::strftime(buf, sizeof buf, "%Y%m%dT%H%M%S", &tm);
    else
        std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
    char frac[16];
    std::snprintf(frac, sizeof frac, ".%06lldZ", static_cast<long long>(us % 1000000));
    return std::string(buf) + frac;
}

}  // namespace

fs::path TraceFolder() { return os::StateFolder() / "vpdiag" / "traces"; }

void PruneTraces(const fs::path& folder, std::uint64_t maxTotalBytes, const fs::path& keep) {
    std::error_code ec;
    std::vector<std::pair<fs::path, std::uint64_t>> files;
    std::uint64_t total = 0;
    for (const auto& e : fs::directory_iterator(folder, ec)) {
        if (!e.is_regular_file(ec) || e.path().extension() != kExtension) continue;
        const std::uint64_t size = e.file_size(ec);
        if (ec) continue;
        files.emplace_back(e.path(), size);
        total += size;
    }
    std::sort(files.begin(), files.end());
    for (const auto& [path, size] : files) {
        if (total <= maxTotalBytes) break;
        if (!keep.empty() && fs::equivalent(path, keep, ec)) continue;
        if (fs::remove(path, ec)) total -= size;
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
    if (options_.toFile && !options_.file.empty()) {
        file_ = options_.file;
        out_ = os::OpenFile(file_, false);
        if (!out_) throw std::system_error(errno, std::generic_category(), file_.string());
    } else if (options_.toFile) {
        const fs::path folder = options_.folder.empty() ? TraceFolder() : options_.folder;
        fs::create_directories(folder);
        // The start time names the file; the process id keeps two tools apart.
        file_ = folder / (UtcStamp(true) + "-" + std::to_string(os::ProcessId()) + kExtension);
        out_ = os::OpenFile(file_, true);
        if (!out_) throw std::system_error(errno, std::generic_category(), file_.string());
        PruneTraces(folder, options_.maxTotalBytes, file_);
    }
    if (out_) {
        const std::string header = Header(UtcStamp(false), options_.port);
        std::fputs(header.c_str(), out_);
        written_ = header.size();
        std::fflush(out_);
    }
    stop_ = false;
    thread_ = std::thread([this] { Run(); });
}

void Writer::Stop() {
    if (!thread_.joinable()) return;
    {
        std::lock_guard lock(stopMutex_);
        stop_ = true;
    }
    stopCv_.notify_all();
    thread_.join();
    if (out_) {
        const std::string end = "# ended " + UtcStamp(false) + "\n";
        if (!truncated_) std::fputs(end.c_str(), out_);
        std::fclose(out_);
        out_ = nullptr;
        if (options_.file.empty()) PruneTraces(file_.parent_path(), options_.maxTotalBytes, file_);
    }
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
    Drain();
}

void Writer::Drain() {
    std::vector<Line> lines;
    Record r;
    for (;;) {
        // The ring was full meanwhile: say so where the hole is noticed.
        if (const std::uint64_t dropped = ring_.TakeDropped()) {
            Record d;
            d.kind = Kind::kDropped;
            d.us = lastUs_;
            d.count = static_cast<std::uint32_t>(std::min<std::uint64_t>(dropped, UINT32_MAX));
            formatter_.Format(d, lines);
        }
        if (!ring_.Pop(r)) break;
        lastUs_ = r.us;
        formatter_.Format(r, lines);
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
        std::fwrite(text.data(), 1, text.size(), out_);
        std::fflush(out_);  // a crash loses at most one period, and `tail -f` follows
        written_ += text.size();
        sincePrune_ += text.size();
        if (sincePrune_ >= kPruneEvery && options_.file.empty()) {
            sincePrune_ = 0;
            PruneTraces(file_.parent_path(), options_.maxTotalBytes, file_);
        }
    }
    std::lock_guard lock(listenersMutex_);
    for (auto& [id, listener] : listeners_) listener(lines);
}

}  // namespace vpdiag::trace
