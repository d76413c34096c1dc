// The serial line on a Windows COM port: 9600 baud, 8 data bits, even
// parity, one stop bit, no flow control, DTR and RTS off. The port is opened
// exclusively (Windows' default for COM ports) and overlapped, so that the
// receive thread's wait can be ended by the port's stop event.
//
// Every wait is bounded, whatever the driver does: reads run with a time-out
// and are armed again; a driver that ignores its time-out is cancelled, and
// one that ignores the cancel too is let go of (its buffers are left to it,
// never freed under it). Any error on the open handle but the tool's own
// cancel means the adapter is gone: the handle is then closed at once, so
// that the device can go and come back under the same name.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

#include "port/transport.h"

namespace vpdiag {

// The driver calls the transport makes on an open handle: the system's own
// (Win32ComDriver), or a test's that plays a driver which misbehaves.
class ComDriver {
  public:
    virtual ~ComDriver() = default;
    virtual BOOL Read(HANDLE h, void* buf, DWORD n, OVERLAPPED* o) = 0;
    virtual BOOL Write(HANDLE h, const void* buf, DWORD n, OVERLAPPED* o) = 0;
    virtual BOOL Result(HANDLE h, OVERLAPPED* o, DWORD* got, BOOL wait) = 0;
    virtual BOOL Cancel(HANDLE h, OVERLAPPED* o) = 0;
    virtual BOOL ClearError(HANDLE h, DWORD* errors, COMSTAT* stat) = 0;
    virtual BOOL Purge(HANDLE h, DWORD flags) = 0;
    virtual BOOL SetBreak(HANDLE h, bool on) = 0;
    virtual BOOL Close(HANDLE h) = 0;
};

// The system's calls.
std::shared_ptr<ComDriver> Win32ComDriver();

// What came of asking Windows for the handle's removal notice
// (RegisterDeviceNotification with DBT_DEVTYP_HANDLE, on a message-only
// window of the port's own thread).
struct RemovalNotice {
    bool registered = false;
    DWORD error = 0;  // why not, when not
};

class Win32Transport : public Transport {
  public:
    // How long the waits are; tests shorten them.
    struct Timing {
        // A pending read ends after this long without a byte, and is armed again.
        DWORD readTimeoutMs = 500;
        // Beyond the read's own time-out: a driver that has not ended the read
        // by then ignores its time-out, and the read is cancelled.
        DWORD graceMs = 500;
        // A cancelled operation that has not ended by then never will: the
        // driver is taken as gone.
        DWORD cancelMs = 500;
        // The longest pause between reads that a driver ends at once without
        // a byte, again and again.
        DWORD emptyReadPauseMaxMs = 64;
        // Told of each such pause as it begins (tests).
        std::function<void(DWORD ms)> onPause;
    };

    // Opens and sets up the device (e.g. "\\.\COM3"); throws SerialError with
    // the failing step and the Win32 error code. The driver times the writes,
    // so the clock is not needed.
    explicit Win32Transport(const std::string& devicePath, Clock& clock = SystemClock());
    // Over a handle already open and set up, through `driver` (tests). With
    // `watchRemoval`, asks for the handle's removal notice as the opening does.
    Win32Transport(HANDLE handle, std::shared_ptr<ComDriver> driver, Timing timing,
                   bool watchRemoval);
    ~Win32Transport() override;
    Win32Transport(const Win32Transport&) = delete;
    Win32Transport& operator=(const Win32Transport&) = delete;

    InputWait WaitForInput(const StopEvent& stop) override;
    std::size_t BytesWaiting() override;
    std::size_t Read(std::uint8_t* buf, std::size_t n) override;
    void Write(const std::uint8_t* buf, std::size_t n) override;
    void Purge(bool input, bool output) override;
    void Break(bool on) override;
    void Release() override;

    // A line without modem lines (a pseudo-terminal under Wine) answers
    // ERROR_NOT_SUPPORTED.
    int ModemLinesRefused() const override { return static_cast<int>(modemLinesError_); }
    RemovalNotice Removal() const;
    // Whether the handle was let go of, and the error that made it so.
    DWORD LostError() const { return lostError_.load(); }

  private:
    // One overlapped operation's OVERLAPPED and buffer. A driver that never
    // ends an operation keeps writing into them as it likes: such a slot is
    // abandoned (never freed), and the handle is let go of.
    struct Slot {
        OVERLAPPED o{};
        std::vector<std::uint8_t> buf;
        explicit Slot(std::size_t size);
        ~Slot();
    };
    enum class Ended { kDone, kCancelled, kStuck };

    void SetUpLine();
    void StartWatcher();
    void StopWatcher();
    void Watch();
    // Under a shared handleMutex_: the handle, or the lost device's error.
    void CheckOpen(const char* step) const;
    void LoseLocked(DWORD error);  // under the unique handleMutex_
    // The device is gone (`error` says how, the first one kept); the handle
    // is let go of by the next Release.
    void MarkLost(DWORD error);
    // Waits for `slot`'s operation at most `ms`, then cancels it; `got` and
    // `error` as GetOverlappedResult has them.
    Ended Finish(Slot& slot, DWORD ms, DWORD* got, DWORD* error);
    void HarvestLocked();
    std::size_t QueuedLocked(const char* step);
    std::size_t AvailableLocked(const char* step);
    bool CancelPendingReadLocked();  // false: the driver kept the read

    std::shared_ptr<ComDriver> driver_;
    Timing timing_;
    // The handle: a shared lock for every call on it, the unique one to let
    // go of it, from whichever thread finds the device gone.
    mutable std::shared_mutex handleMutex_;
    HANDLE handle_ = INVALID_HANDLE_VALUE;
    std::atomic<DWORD> lostError_{0};
    DWORD modemLinesError_ = 0;

    // The receive side, under rxMutex_: one overlapped read of a single byte
    // is kept pending while the receive thread waits, since WaitCommEvent
    // cannot be relied on (under Wine it wakes with an empty mask). The byte
    // it brings is held in front of the driver's queue; nothing else reads
    // while it is pending, so the order of the bytes is kept.
    std::mutex rxMutex_;
    std::unique_ptr<Slot> rx_;
    bool rxPending_ = false;
    bool rxCancelled_ = false;  // the pending read was cancelled by us
    bool held_ = false;
    std::uint8_t heldByte_ = 0;
    DWORD rxError_ = 0;  // a failed pending read, reported by the next Read
    // Reads the driver ended at once without a byte, one after the other.
    int emptyReads_ = 0;
    bool paused_ = false;    // the pause for the present count was taken
    ULONGLONG armedAt_ = 0;  // GetTickCount64 when the pending read was armed
    std::unique_ptr<Slot> read_;

    std::mutex txMutex_;
    std::unique_ptr<Slot> tx_;

    // The removal notice: a message-only window on a thread of its own.
    std::thread watcher_;
    std::atomic<DWORD> watcherThreadId_{0};
    HANDLE removed_ = nullptr;  // set when Windows says the device goes
    mutable std::mutex noticeMutex_;
    RemovalNotice notice_;
};

}  // namespace vpdiag
