#include "sim/sim_line.h"

#include "sim/pipe_os.h"

namespace vpsim {

namespace {

void Remember(std::deque<SimLine::Sent>& history, const SimLine::Sent& s) {
    history.push_back(s);
    if (history.size() > SimLine::kHistory) history.pop_front();
}

}  // namespace

SimLine::SimLine(bool echo, vpdiag::LockstepClock* clock) : echo_(echo), clock_(clock) {
    pipe_os::Make(rd_, wr_);
}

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
            auto now = Now();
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
        toUnit_.push_back({on ? LineEvent::Kind::kBreakOn : LineEvent::Kind::kBreakOff, 0, Now()});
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

bool SimLine::TakeLocked(LineEvent& ev, const std::stop_token& st) {
    if (st.stop_requested()) {
        ev = {LineEvent::Kind::kStopped, 0, Now()};
        return true;
    }
    if (toUnit_.empty()) return false;
    ev = toUnit_.front();
    toUnit_.pop_front();
    return true;
}

LineEvent SimLine::Next(Clock::time_point deadline, std::stop_token st) {
    LineEvent ev;
    if (clock_) {
        if (clock_->WaitUntil(deadline, [&] {
                std::lock_guard lock(mutex_);
                return TakeLocked(ev, st);
            }))
            return ev;
        return {LineEvent::Kind::kTimeout, 0, Now()};
    }
    std::unique_lock lock(mutex_);
    if (!arrived_.wait_until(lock, st, deadline, [&] { return !toUnit_.empty(); })) {
        if (st.stop_requested()) return {LineEvent::Kind::kStopped, 0, Now()};
        return {LineEvent::Kind::kTimeout, 0, Now()};
    }
    TakeLocked(ev, {});
    return ev;
}

void SimLine::Idle(Clock::time_point deadline, std::stop_token st) {
    // Nothing to serve meanwhile: the echo is given as the tester writes.
    if (clock_) {
        clock_->WaitUntil(deadline, [&] { return st.stop_requested(); });
        return;
    }
    std::unique_lock lock(mutex_);
    arrived_.wait_until(lock, st, deadline, [] { return false; });
}

void SimLine::Put(std::uint8_t b) {
    std::lock_guard lock(mutex_);
    if (breakOn_) return;  // the tester holds the line low
    ToTester(b, false, Now());
}

namespace {

// The unit's thread counts from before it starts: until it first waits, the
// virtual time must not move on without it.
vpdiag::LockstepClock* Joined(vpdiag::LockstepClock* clock) {
    if (clock) clock->Join();
    return clock;
}

}  // namespace

SimulatedUnit::SimulatedUnit(Scenario scenario, std::shared_ptr<UnitLog> log, bool echo,
                             Trace trace, vpdiag::LockstepClock* clock)
    : scenario_(std::move(scenario)),
      log_(log ? std::move(log) : std::make_shared<UnitLog>()),
      clock_(Joined(clock)),
      line_(echo, clock_),
      thread_([this, trace = std::move(trace)](std::stop_token st) {
          if (!clock_) return RunUnit(line_, scenario_, log_, st, trace);
          RunUnit(line_, scenario_, log_, st, trace, *clock_);
          clock_->Leave();
      }) {}

SimulatedUnit::~SimulatedUnit() {
    thread_.request_stop();
    if (clock_) clock_->Wake();  // the stop is news to a unit waiting on virtual time
    if (thread_.joinable()) thread_.join();
}

}  // namespace vpsim
