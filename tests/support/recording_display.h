// A display that remembers the current state of every control and timer.
#pragma once

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "dialogue/display.h"

namespace vpdiag::testing {

// One mutex guards all the maps and lists, and the getters return copies, so a test can read while
// another thread is still writing.
class RecordingDisplay : public Display {
  public:
    void SetText(Control c, const std::string& t) override {
        std::lock_guard lock(m_);
        text_[c] = t;
        // text_ keeps just the latest text of a control, so each text set on Memo2 is also
        // appended here, repeats included.
        if (c == Control::Memo2) memo2History_.push_back(t);
    }
    void SetVisible(Control c, bool v) override {
        std::lock_guard lock(m_);
        visible_[c] = v;
    }
    void SetEnabled(Control c, bool e) override {
        std::lock_guard lock(m_);
        enabled_[c] = e;
    }
    void SetHint(Control c, const std::string& t) override {
        std::lock_guard lock(m_);
        hint_[c] = t;
    }
    void SwitchTimer(Timer t, bool on) override {
        std::lock_guard lock(m_);
        // Counts changes from off to on only: on, on, off, on gives 2. A timer not seen before
        // reads as off, so its first switch-on counts.
        if (on && !timerOn_[t]) ++timerStarts_[t];
        timerOn_[t] = on;
    }
    void TickPort(const std::string& name) override {
        std::lock_guard lock(m_);
        ticks_.push_back(name);
    }
    void ShowError(const std::string& text) override {
        std::lock_guard lock(m_);
        errors_.push_back(text);
    }
    std::vector<std::string> Errors() const {
        std::lock_guard lock(m_);
        return errors_;
    }

    std::string Text(Control c) const { return Get(text_, c, std::string()); }
    // Unset visibility/enabled state reads as `fallback` (the window's initial state).
    bool Visible(Control c, bool fallback = false) const { return Get(visible_, c, fallback); }
    bool Enabled(Control c, bool fallback = true) const { return Get(enabled_, c, fallback); }
    std::string Hint(Control c) const { return Get(hint_, c, std::string()); }
    bool TimerOn(Timer t) const { return Get(timerOn_, t, false); }
    int TimerStarts(Timer t) const { return Get(timerStarts_, t, 0); }
    std::vector<std::string> Ticks() const {
        std::lock_guard lock(m_);
        return ticks_;
    }
    std::vector<std::string> Memo2History() const {
        std::lock_guard lock(m_);
        return memo2History_;
    }
    // Fault buttons now visible, as their codes.
    std::set<int> VisibleFaultCodes() const {
        std::set<int> codes;
        // No lock is held here, because Visible takes the mutex itself for each code and
        // std::mutex can't be locked twice by one thread. The set is therefore not a single
        // snapshot if another thread changes buttons meanwhile. FaultButton has to yield a control
        // for all 15 codes.
        for (int code = 0x50; code <= 0x5E; ++code)
            if (Visible(*FaultButton(static_cast<std::uint8_t>(code)))) codes.insert(code);
        return codes;
    }

  private:
    // Looks up with find, as operator[] would insert an entry and doesn't work on a const map. The
    // fallback is returned only for a key never set; a stored false or empty text comes back as
    // stored.
    template <class M, class K, class V>
    V Get(const M& map, K key, V fallback) const {
        std::lock_guard lock(m_);
        auto it = map.find(key);
        return it == map.end() ? fallback : it->second;
    }
    // Mutable so that the const getters can lock it.
    mutable std::mutex m_;
    std::map<Control, std::string> text_, hint_;
    std::map<Control, bool> visible_, enabled_;
    std::map<Timer, bool> timerOn_;
    std::map<Timer, int> timerStarts_;
    std::vector<std::string> ticks_, memo2History_, errors_;
};

}  // namespace vpdiag::testing
