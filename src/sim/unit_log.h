// What the simulated control unit saw and did, for tests and for the verbose
// output of the standalone program. Written by the unit's thread, read by any.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "sim/scenario.h"

namespace vpsim {

class UnitLog {
  public:
    using Block = std::vector<std::uint8_t>;  // as on the line: L, counter, title, data, end byte

    struct Snapshot {
        std::vector<Block> testerBlocks;  // every block the unit received from the tester
        std::vector<Block> unitBlocks;  // every block the unit sent (as meant, before line faults)
        std::size_t wakeUps = 0;        // wake-up patterns recognised
        std::size_t syncsOffered = 0;   // times 0x55 0x8C 0x51 went out
        std::size_t syncs = 0;          // times the tester answered with 0xAE: dialogues begun
        std::size_t dialoguesDropped = 0;    // dialogues given up for silence, a break or a fault
        std::size_t wrongComplements = 0;    // tester answered a unit byte with another value
        std::size_t missingComplements = 0;  // tester did not answer a unit byte in time
        std::size_t faultReads = 0;          // 0x07 requests answered
        std::size_t faultClears = 0;         // 0x05 requests carried out
        std::vector<FaultRecord> storedFaults;  // the unit's stored faults now
    };

    UnitLog() = default;
    UnitLog(const UnitLog&) = delete;
    UnitLog& operator=(const UnitLog&) = delete;

    Snapshot Get() const;
    std::vector<Block> TesterBlocks() const { return Get().testerBlocks; }
    std::vector<Block> UnitBlocks() const { return Get().unitBlocks; }
    std::size_t Syncs() const { return Get().syncs; }
    std::vector<FaultRecord> StoredFaults() const { return Get().storedFaults; }

    // Block until the condition holds; false when `hangGuard` passed first.
    bool WaitFor(const std::function<bool(const Snapshot&)>& condition,
                 std::chrono::milliseconds hangGuard) const;
    bool WaitForTesterBlocks(std::size_t n, std::chrono::milliseconds hangGuard) const;
    bool WaitForUnitBlocks(std::size_t n, std::chrono::milliseconds hangGuard) const;
    bool WaitForSyncs(std::size_t n, std::chrono::milliseconds hangGuard) const;

    // The unit's side.
    void TesterBlock(Block b);
    void UnitBlock(Block b);
    void WakeUp();
    void SyncOffered();
    void Synced();
    void DialogueDropped();
    void WrongComplement();
    void MissingComplement();
    void FaultsRead();
    void FaultsCleared();
    void SetStoredFaults(std::vector<FaultRecord> faults);

  private:
    template <typename F>
    void Change(F&& f) {
        {
            std::lock_guard lock(mutex_);
            f(s_);
        }
        changed_.notify_all();
    }

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    Snapshot s_;
};

}  // namespace vpsim
