#include "sim/sim_line.h"

#include "sim/pipe_os.h"

namespace vpsim {

namespace {

void Remember(std::deque<SimLine::Sent>& history, const SimLine::Sent& s) {
    history.push_back(s);
    if (history.size() > SimLine::kHistory) history.pop_front();
}

}  // namespace

SimLine::SimLine(bool echo) : echo_(echo) { pipe_os::Make(rd_, wr_); }

SimLine::~SimLine() {
    pipe_os::Close(rd_);
    pipe_os::Close(wr_);
}

std::size_t SimLine::TesterBytesWaiting() const { return pipe_os::BytesWaiting(rd_); }

std::size_t SimLine::TesterRead(std::uint8_t* buf, std::size_t n) {
    return pipe_os::Read(rd_, buf, n);
}

void SimLine::ToTester(std::uint8_t b, bool echo, Clock::time_point at) {
    // A full pipe means the tester stopped reading: the byte is lost, as on a line.
    if (!pipe_os::WriteByte(wr_, b)) return;
    Remember(sent_, {b, echo, at});
}

void SimLine::TesterWrite(const std::uint8_t* buf, std::size_t n) {
    {
        std::lock_guard lock(mutex_);
        for (std::size_t i = 0; i < n; ++i) {
            auto now = Clock::now();
            Remember(written_, {buf[i], false, now});
            if (echo_) ToTester(buf[i], true, now);
            toUnit_.push_back({LineEvent::Kind::kByte, buf[i], now});
        }
    }
    arrived_.notify_all();
}

void SimLine::TesterPurgeInput() {
    std::uint8_t buf[256];
    while (TesterRead(buf, sizeof buf) > 0) {
    }
}

void SimLine::TesterBreak(bool on) {
    {
        std::lock_guard lock(mutex_);
        if (on == breakOn_) return;
        breakOn_ = on;
        toUnit_.push_back(
            {on ? LineEvent::Kind::kBreakOn : LineEvent::Kind::kBreakOff, 0, Clock::now()});
    }
    arrived_.notify_all();
}

std::vector<SimLine::Sent> SimLine::SentToTester() const {
    std::lock_guard lock(mutex_);
    return {sent_.begin(), sent_.end()};
}

std::vector<SimLine::Sent> SimLine::WrittenByTester() const {
    std::lock_guard lock(mutex_);
    return {written_.begin(), written_.end()};
}

LineEvent SimLine::Next(Clock::time_point deadline, std::stop_token st) {
    std::unique_lock lock(mutex_);
    if (!arrived_.wait_until(lock, st, deadline, [&] { return !toUnit_.empty(); })) {
        if (st.stop_requested()) return {LineEvent::Kind::kStopped, 0, Clock::now()};
        return {LineEvent::Kind::kTimeout, 0, Clock::now()};
    }
    LineEvent ev = toUnit_.front();
    toUnit_.pop_front();
    return ev;
}

void SimLine::Idle(Clock::time_point deadline, std::stop_token st) {
    // Nothing to serve meanwhile: the echo is given as the tester writes.
    std::unique_lock lock(mutex_);
    arrived_.wait_until(lock, st, deadline, [] { return false; });
}

void SimLine::Put(std::uint8_t b) {
    std::lock_guard lock(mutex_);
    if (breakOn_) return;  // the tester holds the line low
    ToTester(b, false, Clock::now());
}

SimulatedUnit::SimulatedUnit(Scenario scenario, std::shared_ptr<UnitLog> log, bool echo,
                             Trace trace)
    : scenario_(std::move(scenario)),
      log_(log ? std::move(log) : std::make_shared<UnitLog>()),
      line_(echo),
      thread_([this, trace = std::move(trace)](std::stop_token st) {
          RunUnit(line_, scenario_, log_, st, trace);
      }) {}

SimulatedUnit::~SimulatedUnit() {
    thread_.request_stop();
    if (thread_.joinable()) thread_.join();
}

}  // namespace vpsim
