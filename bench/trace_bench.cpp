// The cost of the trace on the link thread: nanoseconds per append (one clock
// read and one slot of the ring), while the writer thread drains, formats and
// writes the file as in a session. Prints figures and judges nothing.
//
//   trace_bench [--appends N] [--dir DIR]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "trace/writer.h"

int main(int argc, char** argv) {
    std::size_t appends = 2'000'000;
    std::string dir = (std::filesystem::temp_directory_path() / "vpdiag-trace-bench").string();
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--appends")) appends = std::stoul(argv[i + 1]);
        if (!std::strcmp(argv[i], "--dir")) dir = argv[i + 1];
    }
    using Clock = std::chrono::steady_clock;
    using vpdiag::trace::Kind;
    using vpdiag::trace::Role;

    vpdiag::trace::WriterOptions options;
    options.folder = dir;
    options.maxTotalBytes = 512ull << 20;
    vpdiag::trace::Recorder recorder(options, {}, 1 << 16);
    recorder.Start();
    vpdiag::trace::Sink& sink = recorder.TraceSink();

    // Batches of appends, timed as a whole so that the clock reads of the
    // measurement do not swamp the cost; a pause after each keeps the rate
    // near what the writer drains, as on the line, where bytes are a
    // millisecond apart.
    constexpr int kBatch = 16;
    std::vector<double> perAppend;
    perAppend.reserve(appends / kBatch);
    std::uint8_t b = 0;
    for (std::size_t done = 0; done < appends; done += kBatch) {
        const auto t0 = Clock::now();
        for (int i = 0; i < kBatch; ++i) sink.Add(Kind::kUnitByte, Role::kData, b++);
        const auto t1 = Clock::now();
        perAppend.push_back(std::chrono::duration<double, std::nano>(t1 - t0).count() / kBatch);
        const auto until = t1 + std::chrono::microseconds(20);
        while (Clock::now() < until) {
        }
    }
    recorder.Stop();
    std::sort(perAppend.begin(), perAppend.end());
    auto pct = [&](double p) {
        return perAppend[std::min(perAppend.size() - 1,
                                  static_cast<std::size_t>(p * perAppend.size()))];
    };
    std::printf(
        "%zu appends in batches of %d: p50 %.1f ns  p99 %.1f ns  p99.9 %.1f ns  max %.1f ns per "
        "append\n",
        appends, kBatch, pct(0.5), pct(0.99), pct(0.999), perAppend.back());
    std::printf(
        "trace file %s: %ju bytes\n", recorder.TraceWriter().File().c_str(),
        static_cast<std::uintmax_t>(std::filesystem::file_size(recorder.TraceWriter().File())));
    // A full ring makes appends cheaper: say whether any were dropped.
    std::ifstream in(recorder.TraceWriter().File());
    std::size_t holes = 0;
    for (std::string line; std::getline(in, line);)
        holes += line.find("!dropped") != std::string::npos;
    std::printf("dropped-record lines in the file: %zu\n", holes);
    std::filesystem::remove(recorder.TraceWriter().File());
    return 0;
}
