// The fault codes the unit holds that the window has no button for, as the
// last fault answer of the current dialogue gave them: what the status line
// names besides the buttons. Told on the link thread, read on the UI thread.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "dialogue/observer.h"

namespace vpdiag::win32 {

class HeldWithoutButton final : public DialogueObserver {
  public:
    // `changed`: called on the link thread after the codes changed; it must
    // only post.
    explicit HeldWithoutButton(std::function<void()> changed) : changed_(std::move(changed)) {}

    // A new dialogue: nothing read yet.
    void Linked() override;
    void FaultsRead(const FaultRecords& answer) override;

    // In the order the unit's answer held them. Any thread.
    std::vector<std::uint8_t> Codes() const;

  private:
    void Set(std::vector<std::uint8_t> codes);

    std::function<void()> changed_;
    mutable std::mutex mutex_;
    std::vector<std::uint8_t> codes_;
};

}  // namespace vpdiag::win32
