/*
 * Sends bytes one at a time, polls for each echo and records its delay, then sums the delays up as
 * median, maximum and a count of late ones. Silent bytes add no delay, so the figures describe
 * heard echoes only and are 0 when there were none.
 */
#include "session/echo_test.h"

#include <algorithm>
#include <chrono>

namespace vpdiag {

double EchoTestResult::MedianMs() const {
    if (delaysMs.empty()) return 0;
    std::vector<double> d = delaysMs;
    std::sort(d.begin(), d.end());
    const std::size_t n = d.size();
    // An even count averages the middle two: 1, 2, 4 and 9 ms give 3 ms.
    return n % 2 ? d[n / 2] : (d[n / 2 - 1] + d[n / 2]) / 2;
}

int EchoTestResult::LaterThan(double ms) const {
    return static_cast<int>(
        std::count_if(delaysMs.begin(), delaysMs.end(), [ms](double d) { return d > ms; }));
}

double EchoTestResult::MaxMs() const {
    return delaysMs.empty() ? 0 : *std::max_element(delaysMs.begin(), delaysMs.end());
}

EchoTestResult RunEchoTest(const EchoTestLine& line, Clock& clock,
                           std::span<const std::uint8_t> bytes, Clock::duration wait,
                           const std::function<Clock::duration(int)>& pause, bool stopWhenSilent) {
    EchoTestResult r;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto sent = clock.Now();
        line.write(bytes[i]);
        ++r.written;
        bool heard = false;
        for (;;) {
            std::uint8_t b = 0;
            if (line.read(&b, 1) == 1) {
                heard = true;
                ++r.echoed;
                // A wrong byte still counts as heard and timed. With no echo at all equal stays
                // true, so it means something only together with Heard().
                if (b != bytes[i]) r.equal = false;
                r.delaysMs.push_back(
                    std::chrono::duration<double, std::milli>(clock.Now() - sent).count());
                break;
            }
            // Tested after the read, so even a zero wait gets one look.
            if (clock.Now() - sent >= wait) break;
            // A quarter of a millisecond between looks: the delay is
            // measured, not rounded up to whole milliseconds.
            clock.SleepUntil(clock.Now() + std::chrono::microseconds(250));
        }
        if (!heard && stopWhenSilent) break;
        if (pause && i + 1 < bytes.size()) clock.SleepUntil(clock.Now() + pause(int(i)));
    }
    return r;
}

}  // namespace vpdiag
