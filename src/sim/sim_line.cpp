#include "sim/sim_line.h"

#include "sim/pipe_os.h"

#include <algorithm>

namespace vpsim {

namespace {

void Remember(std::deque<SimLine::Sent>& history, const SimLine::Sent& s) {
    history.push_back(s);
    if (history.size() > SimLine::kHistory) history.pop_front();
}

}  // namespace

SimLine::SimLine(bool echo, vpdiag::LockstepClock* clock, const AdapterProfile& adapter,
                 bool breaksTravel)
    : echo_(echo),
      clock_(clock),
      ideal_(adapter.Ideal()),
      breaksTravel_(breaksTravel),
      adapter_(adapter, Now()) {
    pipe_os::Make(rd_, wr_);
}

SimLine::~SimLine() {
    pipe_os::Close(rd_);
    pipe_os::Close(wr_);
}

std::size_t SimLine::TesterBytesWaiting() {
    TesterDeliverDue();
    return pipe_os::BytesWaiting(rd_);
}

std::size_t SimLine::TesterRead(std::uint8_t* buf, std::size_t n) {
    TesterDeliverDue();
    return pipe_os::Read(rd_, buf, n);
}

void SimLine::TesterDeliverDue() {
    if (ideal_) return;
    std::lock_guard lock(mutex_);
    DeliverDueLocked();
}

std::optional<Clock::time_point> SimLine::TesterNextArrival() const {
    if (ideal_) return std::nullopt;
    std::lock_guard lock(mutex_);
    return adapter_.NextDue();
}

void SimLine::PipeLocked(std::uint8_t b) {
    // A full pipe means the tester stopped reading: the byte is lost, as on a line.
    [[maybe_unused]] bool written = pipe_os::WriteByte(wr_, b);
}

void SimLine::DeliverDueLocked() {
    std::vector<std::uint8_t> due;
    adapter_.TakeDue(Now(), due);
    for (std::uint8_t b : due) PipeLocked(b);
}

void SimLine::ToTester(std::uint8_t b, bool echo, Clock::time_point at) {
    if (ideal_) {
        // A full pipe means the tester stopped reading: the byte is lost, as on a line.
        if (!pipe_os::WriteByte(wr_, b)) return;
        Remember(sent_, {b, echo, at});
        return;
    }
    if (!adapter_.Profile().powered) return;
    Remember(sent_, {b, echo, at});
    adapter_.FromLine(b, at);
    DeliverDueLocked();
}

void SimLine::TesterWrite(const std::uint8_t* buf, std::size_t n) {
    {
        std::lock_guard lock(mutex_);
        for (std::size_t i = 0; i < n; ++i) {
            auto now = Now();
            Remember(written_, {buf[i], false, now});
            // An unpowered transceiver puts nothing on the line.
            if (!ideal_ && !adapter_.Profile().powered) continue;
            if (echo_) ToTester(buf[i], true, now);
            toUnit_.push_back({LineEvent::Kind::kByte, buf[i], now});
        }
    }
    arrived_.notify_all();
}

void SimLine::TesterPurgeInput() {
    if (!ideal_) {
        std::lock_guard lock(mutex_);
        adapter_.Purge();
    }
    std::uint8_t buf[256];
    while (TesterRead(buf, sizeof buf) > 0) {
    }
}

void SimLine::TesterBreak(bool on) {
    if (!breaksTravel_) return;
    if (!ideal_) {
        {
            std::lock_guard lock(mutex_);
            const auto now = Now();
            // No power, no line to pull.
            if (!adapter_.Profile().powered) return;
            const auto edges = adapter_.Break(on, now);
            for (const AdapterSide::Edge& e : edges)
                toUnit_.push_back(
                    {e.low ? LineEvent::Kind::kBreakOn : LineEvent::Kind::kBreakOff, 0, e.at});
            if (!edges.empty()) {
                breakOn_ = edges.back().low;
                if (!edges.back().low && edges.back().at > now) lowUntil_ = edges.back().at;
            }
            DeliverDueLocked();
        }
        arrived_.notify_all();
        return;
    }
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
    // A break of fixed length ends when it ends, whatever the tester does.
    if (toUnit_.empty() || toUnit_.front().at > Now()) return false;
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
    for (;;) {
        if (TakeLocked(ev, st)) return ev;
        if (Now() >= deadline) return {LineEvent::Kind::kTimeout, 0, Now()};
        // Wake for an event queued ahead of its time as well as for the deadline.
        auto until = deadline;
        if (!toUnit_.empty()) until = std::min(until, toUnit_.front().at);
        arrived_.wait_until(lock, st, until,
                            [&] { return !toUnit_.empty() && toUnit_.front().at <= Now(); });
    }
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
    if (!ideal_) {
        const auto now = Now();
        if (now < lowUntil_) return;  // so does a break of fixed length
        ToTester(b, false, now);
        return;
    }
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
                             Trace trace, vpdiag::LockstepClock* clock,
                             const AdapterProfile& adapter, bool breaksTravel)
    : scenario_(std::move(scenario)),
      log_(log ? std::move(log) : std::make_shared<UnitLog>()),
      clock_(Joined(clock)),
      line_(echo, clock_, adapter, breaksTravel),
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
