/*
 * Keeps one record of counts and blocks behind a mutex, so that a thread can write it while others
 * read it or wait on it. Each recording method hands a small edit to Change, which applies it
 * under the lock and wakes the waiters once the lock is released. Waiters then test their
 * condition again.
 */
#include "sim/unit_log.h"

namespace vpsim {

UnitLog::Snapshot UnitLog::Get() const {
    std::lock_guard lock(mutex_);
    return s_;
}

bool UnitLog::WaitFor(const std::function<bool(const Snapshot&)>& condition,
                      std::chrono::milliseconds hangGuard) const {
    std::unique_lock lock(mutex_);
    // The condition runs with the mutex held, so it must use the snapshot it is given: calling Get
    // from it would lock the same mutex twice. If it already holds, there is no wait.
    return changed_.wait_for(lock, hangGuard, [&] { return condition(s_); });
}

// `n` is a total since the log was made, not a number of further blocks.
bool UnitLog::WaitForTesterBlocks(std::size_t n, std::chrono::milliseconds hangGuard) const {
    return WaitFor([n](const Snapshot& s) { return s.testerBlocks.size() >= n; }, hangGuard);
}

bool UnitLog::WaitForUnitBlocks(std::size_t n, std::chrono::milliseconds hangGuard) const {
    return WaitFor([n](const Snapshot& s) { return s.unitBlocks.size() >= n; }, hangGuard);
}

bool UnitLog::WaitForSyncs(std::size_t n, std::chrono::milliseconds hangGuard) const {
    return WaitFor([n](const Snapshot& s) { return s.syncs >= n; }, hangGuard);
}

void UnitLog::TesterBlock(Block b) {
    Change([&](Snapshot& s) { s.testerBlocks.push_back(std::move(b)); });
}
void UnitLog::UnitBlock(Block b) {
    Change([&](Snapshot& s) { s.unitBlocks.push_back(std::move(b)); });
}
void UnitLog::WakeUp() {
    Change([](Snapshot& s) { ++s.wakeUps; });
}
void UnitLog::SyncOffered() {
    Change([](Snapshot& s) { ++s.syncsOffered; });
}
void UnitLog::Synced() {
    Change([](Snapshot& s) { ++s.syncs; });
}
void UnitLog::DialogueDropped() {
    Change([](Snapshot& s) { ++s.dialoguesDropped; });
}
void UnitLog::WrongComplement() {
    Change([](Snapshot& s) { ++s.wrongComplements; });
}
void UnitLog::MissingComplement() {
    Change([](Snapshot& s) { ++s.missingComplements; });
}
void UnitLog::FaultsRead() {
    Change([](Snapshot& s) { ++s.faultReads; });
}
void UnitLog::FaultsCleared() {
    Change([](Snapshot& s) { ++s.faultClears; });
}
void UnitLog::SetStoredFaults(std::vector<FaultRecord> faults) {
    Change([&](Snapshot& s) { s.storedFaults = std::move(faults); });
}

}  // namespace vpsim
