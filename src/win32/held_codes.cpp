#include "win32/held_codes.h"

#include <utility>

#include "reading/assembly.h"

namespace vpdiag::win32 {

void HeldWithoutButton::Linked() { Set({}); }

void HeldWithoutButton::FaultsRead(const FaultRecords& answer) {
    // The rows every front end keeps (one per code), so that the status line
    // names what the report and the history hold.
    Set(CodesWithoutButton(FaultRows(answer)));
}

std::vector<std::uint8_t> HeldWithoutButton::Codes() const {
    const std::lock_guard lock(mutex_);
    return codes_;
}

void HeldWithoutButton::Set(std::vector<std::uint8_t> codes) {
    {
        const std::lock_guard lock(mutex_);
        if (codes == codes_) return;
        codes_ = std::move(codes);
    }
    if (changed_) changed_();
}

}  // namespace vpdiag::win32
