// One fuzz input played against the link: arbitrary unit byte streams as
// receive events, with the window's requests and timer ticks mixed in, on
// virtual time. Shared by the fuzzer and by the program that writes its seed
// corpus, so that the seeds are checked against the very same reading.
//
// Input: the first byte picks the start state; then a sequence of operations.
//   op & 7 == 5: "Check for errors"; 6: the clear request; 7: both timers'
//   ticks and a fault entry shown; otherwise a receive event bringing the next
//   (op >> 3) % 3 + 1 bytes.
// Each byte the tester writes is echoed; the unit's answer to it is taken
// from the input: 0x00 is silence, 0x01 escapes the byte after it (so that
// 0x00 and 0x01 can be answered too), any other byte is the answer.
#pragma once

#include <cstddef>
#include <cstdint>

#include <string>

#include "dialogue/display.h"

namespace vpdiag::fuzz {

inline constexpr std::uint8_t kSilence = 0x00;
inline constexpr std::uint8_t kEscape = 0x01;
inline constexpr std::uint8_t kOpEvent1 = 0x00;  // a receive event of one byte
inline constexpr std::uint8_t kOpCheckForErrors = 0x05;
inline constexpr std::uint8_t kOpClear = 0x06;
inline constexpr std::uint8_t kOpTicks = 0x07;  // plus (code - 0x4F) << 4 for the entry shown
inline constexpr std::size_t kMaxInput = 4096;

// Plays the input; what the link showed went to `ui`.
void RunLinkInput(const std::uint8_t* data, std::size_t size, Display& ui);

// The fuzzer's display: it keeps nothing, so that a run costs what the link
// costs, and holds every text to the display's contract (UTF-8), aborting on a
// text that breaks it.
class ContractDisplay : public Display {
  public:
    void SetText(Control, const std::string& text) override { Check(text); }
    void SetVisible(Control, bool) override {}
    void SetEnabled(Control, bool) override {}
    void SetHint(Control, const std::string& text) override { Check(text); }
    void SwitchTimer(Timer, bool) override {}
    void TickPort(const std::string& name) override { Check(name); }
    void ShowError(const std::string& text) override { Check(text); }

    static bool IsUtf8(const std::string& text);

  private:
    static void Check(const std::string& text);
};

}  // namespace vpdiag::fuzz
