// A View that remembers what the presenter set, and every call in order.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "presentation/view.h"

namespace vpdiag::testing {

// Stands in for the window in presenter tests: nothing is drawn and no dialog waits for a user.
// Setters that carry a value first append a Call to one shared log and then store the value, so a
// test can check both the order of events and the state left behind. Focus and repaint requests
// leave only their log entry. Per-control state sits in private maps keyed by control name and is
// read through the getters, while menus, messages and status lines are public fields.
class RecordingView : public presentation::View {
  public:
    struct Message {
        presentation::MessageKind kind;
        std::string title;
        std::string text;
    };

    void SetText(std::string_view name, const std::string& text) override {
        Log("text", name, text);
        text_[std::string(name)] = text;
    }
    // Reads the same map that SetText and Type write, so the presenter gets whichever wrote last.
    // A name never written reads as empty, and reading leaves no entry in the log.
    std::string Text(std::string_view name) const override {
        auto it = text_.find(std::string(name));
        return it == text_.end() ? std::string() : it->second;
    }
    void SetVisible(std::string_view name, bool visible) override {
        Log("visible", name, visible ? "1" : "0");
        visible_[std::string(name)] = visible;
    }
    void SetEnabled(std::string_view name, bool enabled) override {
        Log("enabled", name, enabled ? "1" : "0");
        enabled_[std::string(name)] = enabled;
    }
    void SetChecked(std::string_view name, bool checked) override {
        Log("checked", name, checked ? "1" : "0");
        checked_[std::string(name)] = checked;
    }
    void SetHint(std::string_view name, const std::string& hint) override {
        Log("hint", name, hint);
        hint_[std::string(name)] = hint;
    }
    void SetAccessible(std::string_view name, const std::string& accessibleName,
                       const std::string& description) override {
        Log("accessible", name, accessibleName + "|" + description);
        accessible_[std::string(name)] = {accessibleName, description};
    }
    void SwitchTimer(Timer t, bool on) override {
        // The two names differ in their first letter's case, and Calls compares exactly, so a test
        // must ask for "timer1" or "Timer2" as spelled here.
        Log("timer", t == Timer::timer1 ? "timer1" : "Timer2", on ? "1" : "0");
        timerOn[t] = on;
    }
    void SetPortMenu(const std::vector<presentation::PortMenuItem>& fixed,
                     const std::vector<presentation::PortMenuItem>& extras) override {
        // The entry carries a fixed name and no items, so a test on the menu's content has to look
        // at portsFixed and portsExtra, which each call replaces.
        Log("ports", "N2", "");
        portsFixed = fixed;
        portsExtra = extras;
    }
    void SetStatusLine(const presentation::StatusLine& status) override {
        // Only the short line goes into the log; the whole StatusLine is kept in statusLines,
        // which grows with each call.
        Log("status", "LinkStatus1", status.line);
        statusLines.push_back(status);
    }
    // Answers at once from confirmAnswer, so a test that wants a refusal must set it to false
    // before the presenter asks.
    bool Confirm(const std::string& title, const std::string& text) override {
        Log("confirm", title, text);
        return confirmAnswer;
    }
    void ShowMessage(presentation::MessageKind kind, const std::string& title,
                     const std::string& text) override {
        Log("message", title, text);
        messages.push_back({kind, title, text});
    }
    void FocusAtStart(std::string_view name) override { Log("focus", name, ""); }
    void RepaintNow(std::string_view name) override { Log("repaint", name, ""); }
    void OpenWebPage(const std::string& address) override {
        Log("web", "", address);
        opened.push_back(address);
    }
    void CloseWindow() override {
        Log("close", "", "");
        closed = true;
    }

    // What the user typed into a text box.
    void Type(std::string_view name, const std::string& text) { text_[std::string(name)] = text; }

    bool Visible(std::string_view name) const { return Get(visible_, name); }
    bool Enabled(std::string_view name) const { return Get(enabled_, name); }
    bool Checked(std::string_view name) const { return Get(checked_, name); }
    std::string Hint(std::string_view name) const { return Get(hint_, name); }
    std::pair<std::string, std::string> Accessible(std::string_view name) const {
        return Get(accessible_, name);
    }
    bool Has(const std::map<std::string, bool>& m, std::string_view name) const {
        return m.count(std::string(name)) != 0;
    }
    // How many calls of `what` (e.g. "status", "visible") since the last Clear.
    int Calls(std::string_view what, std::string_view name = {}) const {
        int n = 0;
        // An empty name matches every control. After SetVisible on "a" and then on "b",
        // Calls("visible") gives 2 and Calls("visible", "a") gives 1.
        for (const Call& c : calls)
            if (c.what == what && (name.empty() || c.name == name)) ++n;
        return n;
    }
    // Empties the call log alone: stored control values, messages, status lines and the closed
    // flag stay as they were.
    void ClearCalls() { calls.clear(); }
    const presentation::StatusLine& Status() const {
        // Static, so the returned reference stays valid when no status has come yet. Otherwise the
        // reference points into statusLines, and a later SetStatusLine may move that storage; copy
        // the result to keep it across calls.
        static const presentation::StatusLine none;
        return statusLines.empty() ? none : statusLines.back();
    }
    // Ticked port items, by name, the fixed first.
    std::vector<std::string> TickedPorts() const {
        std::vector<std::string> out;
        for (const auto& items : {portsFixed, portsExtra})
            for (const auto& item : items)
                if (item.checked) out.push_back(item.name);
        return out;
    }

    struct Call {
        std::string what, name, value;
    };
    std::vector<Call> calls;
    std::map<Timer, bool> timerOn;
    std::vector<presentation::PortMenuItem> portsFixed, portsExtra;
    std::vector<presentation::StatusLine> statusLines;
    std::vector<Message> messages;
    std::vector<std::string> opened;
    bool confirmAnswer = true;
    bool closed = false;

  private:
    void Log(std::string_view what, std::string_view name, const std::string& value) {
        // The entry owns copies of its strings, because a string_view may outlive neither the
        // caller's buffer nor the call.
        calls.push_back({std::string(what), std::string(name), value});
    }
    template <class V>
    static V Get(const std::map<std::string, V>& m, std::string_view name) {
        // The map's default ordering cannot look up a string_view, hence the temporary string. A
        // missing name yields V{}, so Visible gives false both for a control set to false and for
        // one never set.
        auto it = m.find(std::string(name));
        return it == m.end() ? V{} : it->second;
    }

    std::map<std::string, std::string> text_;
    std::map<std::string, bool> visible_, enabled_, checked_;
    std::map<std::string, std::string> hint_;
    std::map<std::string, std::pair<std::string, std::string>> accessible_;
};

}  // namespace vpdiag::testing
