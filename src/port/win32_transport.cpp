#include "port/win32_transport.h"

// windows.h (through the header) first: dbt.h needs its types.
#include <dbt.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "port/com_port.h"
#include "port/error_codes.h"
#include "port/errors.h"
#include "port/port_name.h"
#include "port/stop_event.h"

namespace vpdiag {

namespace {

// A write may take 100 ms per byte plus 100 ms in total, then it gives up
// without an error, as the line's write time-out does.
constexpr DWORD kWritePerByteMs = 100;
constexpr DWORD kWriteConstantMs = 100;
// Read() asks the driver for at most this much at a time.
constexpr std::size_t kReadChunk = 4096;

[[noreturn]] void Fail(const char* step, DWORD code) {
    throw SerialError(step, static_cast<int>(code));
}
[[noreturn]] void FailLast(const char* step) { Fail(step, ::GetLastError()); }

std::wstring Widen(const std::string& s) {
    const int n =
        ::MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring w(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0) ::MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
    return w;
}

class SystemDriver final : public ComDriver {
  public:
    BOOL Read(HANDLE h, void* buf, DWORD n, OVERLAPPED* o) override {
        return ::ReadFile(h, buf, n, nullptr, o);
    }
    BOOL Write(HANDLE h, const void* buf, DWORD n, OVERLAPPED* o) override {
        return ::WriteFile(h, buf, n, nullptr, o);
    }
    BOOL Result(HANDLE h, OVERLAPPED* o, DWORD* got, BOOL wait) override {
        return ::GetOverlappedResult(h, o, got, wait);
    }
    BOOL Cancel(HANDLE h, OVERLAPPED* o) override { return ::CancelIoEx(h, o); }
    BOOL ClearError(HANDLE h, DWORD* errors, COMSTAT* stat) override {
        return ::ClearCommError(h, errors, stat);
    }
    BOOL Purge(HANDLE h, DWORD flags) override { return ::PurgeComm(h, flags); }
    BOOL SetBreak(HANDLE h, bool on) override {
        return on ? ::SetCommBreak(h) : ::ClearCommBreak(h);
    }
    BOOL Close(HANDLE h) override { return ::CloseHandle(h); }
};

// The removal notice's window class, registered once for the process.
constexpr wchar_t kNoticeClass[] = L"vpdiag.PortRemovalNotice";

LRESULT CALLBACK NoticeProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_DEVICECHANGE) {
        // Asked to let go (a safe removal), or told it is gone (pulled out):
        // either way the receive thread ends the dialogue and closes the handle.
        if (wp == DBT_DEVICEQUERYREMOVE || wp == DBT_DEVICEREMOVEPENDING ||
            wp == DBT_DEVICEREMOVECOMPLETE) {
            const auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(lp);
            if (header != nullptr && header->dbch_devicetype == DBT_DEVTYP_HANDLE) {
                ::SetEvent(reinterpret_cast<HANDLE>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA)));
            }
        }
        return TRUE;
    }
    return ::DefWindowProcW(hwnd, msg, wp, lp);
}

ATOM NoticeClass() {
    static const ATOM atom = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = NoticeProc;
        wc.hInstance = ::GetModuleHandleW(nullptr);
        wc.lpszClassName = kNoticeClass;
        return ::RegisterClassExW(&wc);
    }();
    return atom;
}

}  // namespace

std::shared_ptr<ComDriver> Win32ComDriver() {
    static const std::shared_ptr<ComDriver> driver = std::make_shared<SystemDriver>();
    return driver;
}

std::unique_ptr<Transport> OpenSerialTransport(const std::string& portName, Clock& clock) {
    const PortTarget target = ResolvePortName(portName);
    if (target.kind != PortTarget::Kind::kDevice) Fail(serial_msg::kOpen, ERROR_FILE_NOT_FOUND);
    return std::make_unique<Win32Transport>(target.devicePath, clock);
}

Win32Transport::Slot::Slot(std::size_t size) : buf(size) {
    // Manual reset, as overlapped I/O wants.
    o.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (o.hEvent == nullptr) FailLast(serial_msg::kOpen);
}

Win32Transport::Slot::~Slot() { ::CloseHandle(o.hEvent); }

Win32Transport::Win32Transport(const std::string& devicePath, Clock&) : driver_(Win32ComDriver()) {
    // No sharing: a second opener, this tool or another, gets ERROR_ACCESS_DENIED.
    handle_ = ::CreateFileW(Widen(devicePath).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                            OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (handle_ == INVALID_HANDLE_VALUE) FailLast(serial_msg::kOpen);
    try {
        rx_ = std::make_unique<Slot>(1);
        read_ = std::make_unique<Slot>(kReadChunk);
        tx_ = std::make_unique<Slot>(0);
        SetUpLine();
        StartWatcher();
    } catch (...) {
        ::CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
        throw;
    }
}

Win32Transport::Win32Transport(HANDLE handle, std::shared_ptr<ComDriver> driver, Timing timing,
                               bool watchRemoval)
    : driver_(std::move(driver)), timing_(timing), handle_(handle) {
    rx_ = std::make_unique<Slot>(1);
    read_ = std::make_unique<Slot>(kReadChunk);
    tx_ = std::make_unique<Slot>(0);
    if (watchRemoval) StartWatcher();
}

Win32Transport::~Win32Transport() {
    std::unique_lock lock(handleMutex_);
    LoseLocked(ERROR_INVALID_HANDLE);
    StopWatcher();
    if (removed_ != nullptr) ::CloseHandle(removed_);
}

void Win32Transport::SetUpLine() {
    if (!::SetupComm(handle_, 4096, 4096)) FailLast(serial_msg::kSetupComm);

    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!::GetCommState(handle_, &dcb)) FailLast(serial_msg::kSetCommState);
    dcb.BaudRate = CBR_9600;
    dcb.ByteSize = 8;
    dcb.Parity = EVENPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.fBinary = TRUE;
    // The unit's parity is not checked: a byte with a parity error is taken as it is.
    dcb.fParity = FALSE;
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE;
    dcb.fAbortOnError = FALSE;
    // No handshake of any kind on a K-line adapter.
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    // Unused with fOutX and fInX off, but SetCommState refuses equal XON and
    // XOFF characters, and what the driver last held may have them so.
    dcb.XonChar = 0x11;
    dcb.XoffChar = 0x13;
    dcb.fDtrControl = DTR_CONTROL_DISABLE;
    dcb.fRtsControl = RTS_CONTROL_DISABLE;
    if (!::SetCommState(handle_, &dcb)) {
        // Wine on a pseudo-terminal: the kernel keeps a pty at 8 bits without
        // parity and refuses a request that would change nothing else, which
        // Wine reports as an invalid parameter on every opening but the
        // first. What counts is what the driver holds, so it is read back.
        const DWORD e = ::GetLastError();
        DCB got{};
        got.DCBlength = sizeof got;
        const bool held = e == ERROR_INVALID_PARAMETER && ::GetCommState(handle_, &got) &&
                          got.BaudRate == CBR_9600 && got.ByteSize == 8 &&
                          got.StopBits == ONESTOPBIT &&
                          (got.Parity == EVENPARITY || got.Parity == NOPARITY) && !got.fOutX &&
                          !got.fInX && !got.fOutxCtsFlow && !got.fOutxDsrFlow;
        if (!held) Fail(serial_msg::kSetCommState, e);
    }

    // DTR and RTS held off: some adapters draw power from them or key the
    // line with RTS. A line without modem lines refuses; that is noted, not
    // fatal.
    if (!::EscapeCommFunction(handle_, CLRDTR) || !::EscapeCommFunction(handle_, CLRRTS))
        modemLinesError_ = ::GetLastError();

    // A read ends when what it asked for has come, or after the read
    // time-out with what came by then (possibly nothing): the receive
    // thread's pending read of one byte is armed again after it, and Read()
    // asks only for bytes already queued, which it gets at once (from a
    // driver that counts its queue right). Writes are bounded as the line's
    // write time-out is.
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = 0;
    timeouts.ReadTotalTimeoutMultiplier = 0;
    timeouts.ReadTotalTimeoutConstant = timing_.readTimeoutMs;
    timeouts.WriteTotalTimeoutMultiplier = kWritePerByteMs;
    timeouts.WriteTotalTimeoutConstant = kWriteConstantMs;
    if (!::SetCommTimeouts(handle_, &timeouts)) FailLast(serial_msg::kSetCommTimeouts);
}

// ---- the removal notice ---------------------------------------------------------

void Win32Transport::StartWatcher() {
    removed_ = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (removed_ == nullptr) FailLast(serial_msg::kOpen);
    HANDLE ready = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (ready == nullptr) FailLast(serial_msg::kOpen);
    try {
        watcher_ = std::thread([this, ready] {
            watcherThreadId_ = ::GetCurrentThreadId();
            // The thread's message queue exists before anyone posts to it.
            MSG msg;
            ::PeekMessageW(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
            ::SetEvent(ready);
            Watch();
        });
    } catch (...) {
        ::CloseHandle(ready);
        throw;
    }
    ::WaitForSingleObject(ready, INFINITE);
    ::CloseHandle(ready);
}

void Win32Transport::Watch() {
    HWND hwnd = nullptr;
    HDEVNOTIFY notify = nullptr;
    RemovalNotice notice;
    if (NoticeClass() == 0) {
        notice.error = ::GetLastError();
    } else {
        hwnd = ::CreateWindowExW(0, kNoticeClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                 ::GetModuleHandleW(nullptr), nullptr);
        if (hwnd == nullptr) notice.error = ::GetLastError();
    }
    if (hwnd != nullptr) {
        ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(removed_));
        DEV_BROADCAST_HANDLE filter{};
        filter.dbch_size = sizeof filter;
        filter.dbch_devicetype = DBT_DEVTYP_HANDLE;
        filter.dbch_handle = handle_;
        notify = ::RegisterDeviceNotificationW(hwnd, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
        if (notify == nullptr) {
            notice.error = ::GetLastError();
        } else {
            notice.registered = true;
        }
    }
    {
        std::lock_guard lock(noticeMutex_);
        notice_ = notice;
    }
    MSG msg;
    while (::GetMessageW(&msg, nullptr, 0, 0) > 0) ::DispatchMessageW(&msg);
    // Given back before the handle is closed.
    if (notify != nullptr) ::UnregisterDeviceNotification(notify);
    if (hwnd != nullptr) ::DestroyWindow(hwnd);
}

void Win32Transport::StopWatcher() {
    if (!watcher_.joinable()) return;
    ::PostThreadMessageW(watcherThreadId_, WM_QUIT, 0, 0);
    watcher_.join();
}

RemovalNotice Win32Transport::Removal() const {
    std::lock_guard lock(noticeMutex_);
    return notice_;
}

// ---- letting go of the handle -----------------------------------------------------

// A handle let go of, or one whose driver kept an operation or said the
// device goes, fails every call as the device that is gone.
void Win32Transport::CheckOpen(const char* step) const {
    if (const DWORD lost = lostError_.load(); lost != 0) Fail(step, lost);
    if (handle_ == INVALID_HANDLE_VALUE) Fail(step, ERROR_INVALID_HANDLE);
}

void Win32Transport::MarkLost(DWORD error) {
    DWORD none = 0;
    lostError_.compare_exchange_strong(none, error);
}

Win32Transport::Ended Win32Transport::Finish(Slot& slot, DWORD ms, DWORD* got, DWORD* error) {
    *got = 0;
    *error = 0;
    Ended ended = Ended::kDone;
    if (::WaitForSingleObject(slot.o.hEvent, ms) != WAIT_OBJECT_0) {
        driver_->Cancel(handle_, &slot.o);
        if (::WaitForSingleObject(slot.o.hEvent, timing_.cancelMs) != WAIT_OBJECT_0)
            return Ended::kStuck;
        ended = Ended::kCancelled;
    }
    if (!driver_->Result(handle_, &slot.o, got, FALSE)) *error = ::GetLastError();
    return ended;
}

bool Win32Transport::CancelPendingReadLocked() {
    if (!rxPending_) return true;
    rxCancelled_ = true;
    driver_->Cancel(handle_, &rx_->o);
    if (::WaitForSingleObject(rx_->o.hEvent, timing_.cancelMs) != WAIT_OBJECT_0) {
        (void)rx_.release();  // the driver keeps it: never freed
        rx_ = std::make_unique<Slot>(1);
        rxPending_ = false;
        MarkLost(ERROR_SEM_TIMEOUT);
        return false;
    }
    HarvestLocked();
    return true;
}

void Win32Transport::LoseLocked(DWORD error) {
    if (handle_ == INVALID_HANDLE_VALUE) return;
    MarkLost(error);
    StopWatcher();
    {
        std::lock_guard lock(rxMutex_);
        CancelPendingReadLocked();
        held_ = false;
    }
    driver_->Close(handle_);
    handle_ = INVALID_HANDLE_VALUE;
}

void Win32Transport::Release() {
    std::unique_lock lock(handleMutex_);
    LoseLocked(ERROR_DEVICE_REMOVED);
}

// ---- the receive side -------------------------------------------------------------

// Takes the pending read's byte once it has come.
void Win32Transport::HarvestLocked() {
    if (!rxPending_) return;
    DWORD got = 0;
    if (driver_->Result(handle_, &rx_->o, &got, FALSE)) {
        rxPending_ = false;
        if (got == 1) {
            held_ = true;
            heldByte_ = rx_->buf[0];
            emptyReads_ = 0;
        } else if (::GetTickCount64() - armedAt_ < timing_.readTimeoutMs / 2) {
            // Ended without a byte long before its time-out.
            ++emptyReads_;
        } else {
            emptyReads_ = 0;  // the time-out: the line is quiet
        }
        return;
    }
    const DWORD e = ::GetLastError();
    if (e == ERROR_IO_INCOMPLETE) return;
    rxPending_ = false;
    // The read time-out: Windows ends the read without a byte and without an
    // error, Wine with ERROR_TIMEOUT. Either way the line was quiet.
    if (e == ERROR_TIMEOUT) {
        emptyReads_ = 0;
        rxCancelled_ = false;
        return;
    }
    // Our own cancel is no error; an abort nobody asked for is the device's.
    if (e != ERROR_OPERATION_ABORTED || !rxCancelled_) rxError_ = e;
    rxCancelled_ = false;
}

std::size_t Win32Transport::QueuedLocked(const char* step) {
    DWORD errors = 0;
    COMSTAT stat{};
    if (!driver_->ClearError(handle_, &errors, &stat)) FailLast(step);
    return stat.cbInQue;
}

// While the single-byte read is pending, the queue is not counted: a byte in
// it could only be one that came after the byte the read is taking.
std::size_t Win32Transport::AvailableLocked(const char* step) {
    HarvestLocked();
    if (rxError_ != 0) {
        const DWORD e = rxError_;
        rxError_ = 0;
        Fail(step, e);
    }
    return (held_ ? 1 : 0) + (rxPending_ ? 0 : QueuedLocked(step));
}

InputWait Win32Transport::WaitForInput(const StopEvent& stop) {
    const HANDLE stopHandle = reinterpret_cast<HANDLE>(stop.Native());
    for (;;) {
        // A driver that always says bytes wait must not keep the thread from
        // its stop.
        if (::WaitForSingleObject(stopHandle, 0) == WAIT_OBJECT_0) return InputWait::kStopped;
        DWORD pauseMs = 0;
        {
            std::shared_lock handleLock(handleMutex_);
            if (handle_ == INVALID_HANDLE_VALUE || lostError_ != 0) return InputWait::kHungUp;
            std::lock_guard lock(rxMutex_);
            try {
                if (AvailableLocked(serial_msg::kClearCommError) > 0) return InputWait::kInput;
            } catch (const SerialError& e) {
                MarkLost(static_cast<DWORD>(e.code()));  // any error of the open handle
                return InputWait::kHungUp;
            }
            if (!rxPending_ && emptyReads_ > 1 && !paused_) {
                // A driver that ends every read at once without a byte: the
                // next one waits a little longer each time, up to a bound,
                // instead of spinning the time-critical thread.
                pauseMs = std::min<DWORD>(timing_.emptyReadPauseMaxMs,
                                          1u << std::min(emptyReads_ - 2, 16));
                paused_ = true;
            } else if (!rxPending_) {
                ::ResetEvent(rx_->o.hEvent);
                rxCancelled_ = false;
                paused_ = false;
                armedAt_ = ::GetTickCount64();
                if (!driver_->Read(handle_, rx_->buf.data(), 1, &rx_->o)) {
                    const DWORD e = ::GetLastError();
                    if (e != ERROR_IO_PENDING) {
                        MarkLost(e);
                        return InputWait::kHungUp;
                    }
                }
                // Pending, or done at once: the harvest tells.
                rxPending_ = true;
                continue;
            }
        }
        if (pauseMs > 0) {
            if (timing_.onPause) timing_.onPause(pauseMs);
            if (::WaitForSingleObject(stopHandle, pauseMs) == WAIT_OBJECT_0)
                return InputWait::kStopped;
            continue;
        }
        const HANDLE handles[3] = {stopHandle, rx_->o.hEvent,
                                   removed_ != nullptr ? removed_ : stopHandle};
        const DWORD r = ::WaitForMultipleObjects(removed_ != nullptr ? 3 : 2, handles, FALSE,
                                                 timing_.readTimeoutMs + timing_.graceMs);
        if (r == WAIT_OBJECT_0) return InputWait::kStopped;
        if (r == WAIT_OBJECT_0 + 1) continue;
        if (r == WAIT_OBJECT_0 + 2) {
            MarkLost(ERROR_DEVICE_REMOVED);  // Windows says the device goes
            return InputWait::kHungUp;
        }
        if (r != WAIT_TIMEOUT) return InputWait::kFailed;
        // The driver ignores the read's time-out: the read is cancelled and
        // armed again; a driver that keeps it even so is gone.
        std::shared_lock handleLock(handleMutex_);
        if (handle_ == INVALID_HANDLE_VALUE || lostError_ != 0) return InputWait::kHungUp;
        std::lock_guard lock(rxMutex_);
        if (!CancelPendingReadLocked()) return InputWait::kHungUp;
    }
}

std::size_t Win32Transport::BytesWaiting() {
    std::shared_lock handleLock(handleMutex_);
    CheckOpen(serial_msg::kClearCommError);
    std::lock_guard lock(rxMutex_);
    return AvailableLocked(serial_msg::kClearCommError);
}

std::size_t Win32Transport::Read(std::uint8_t* buf, std::size_t n) {
    if (n == 0) return 0;
    std::shared_lock handleLock(handleMutex_);
    CheckOpen(serial_msg::kRead);
    std::lock_guard lock(rxMutex_);
    const std::size_t available = AvailableLocked(serial_msg::kRead);
    std::size_t got = 0;
    if (held_) {
        buf[got++] = heldByte_;
        held_ = false;
    }
    const std::size_t want = std::min({n, available, kReadChunk + got}) - got;
    if (want == 0) return got;
    // Only bytes already queued are asked for, so the read ends at once; a
    // driver that counted more than it has ends it at the read time-out
    // with what it has. The driver reads into the transport's own buffer,
    // which it may keep if it never ends the read.
    ::ResetEvent(read_->o.hEvent);
    if (!driver_->Read(handle_, read_->buf.data(), static_cast<DWORD>(want), &read_->o)) {
        const DWORD e = ::GetLastError();
        if (e != ERROR_IO_PENDING) Fail(serial_msg::kRead, e);
    }
    DWORD read = 0;
    DWORD error = 0;
    const Ended ended = Finish(*read_, timing_.readTimeoutMs + timing_.graceMs, &read, &error);
    if (ended == Ended::kStuck) {
        (void)read_.release();  // the driver keeps it: never freed
        read_ = std::make_unique<Slot>(kReadChunk);
        MarkLost(ERROR_SEM_TIMEOUT);
        Fail(serial_msg::kRead, ERROR_SEM_TIMEOUT);
    }
    // Cancelled by us past the bound, or ended by the read time-out (Wine's
    // ERROR_TIMEOUT): what came by then.
    if (error != 0 && error != ERROR_TIMEOUT &&
        !(error == ERROR_OPERATION_ABORTED && ended == Ended::kCancelled))
        Fail(serial_msg::kRead, error);
    std::memcpy(buf + got, read_->buf.data(), std::min<std::size_t>(read, want));
    return got + std::min<std::size_t>(read, want);
}

void Win32Transport::Write(const std::uint8_t* buf, std::size_t n) {
    if (n == 0) return;
    std::shared_lock handleLock(handleMutex_);
    CheckOpen(serial_msg::kWrite);
    std::lock_guard lock(txMutex_);
    tx_->buf.assign(buf, buf + n);
    ::ResetEvent(tx_->o.hEvent);
    if (!driver_->Write(handle_, tx_->buf.data(), static_cast<DWORD>(n), &tx_->o)) {
        const DWORD e = ::GetLastError();
        if (e != ERROR_IO_PENDING) Fail(serial_msg::kWrite, e);
    }
    // The driver's own time-out ends the write; this bound only guards
    // against a driver that ignores it. Timed out, the rest is not sent.
    const DWORD bound = kWriteConstantMs + kWritePerByteMs * static_cast<DWORD>(n);
    DWORD put = 0;
    DWORD error = 0;
    const Ended ended = Finish(*tx_, bound + kWriteConstantMs, &put, &error);
    if (ended == Ended::kStuck) {
        (void)tx_.release();  // the driver keeps it: never freed
        tx_ = std::make_unique<Slot>(0);
        MarkLost(ERROR_SEM_TIMEOUT);
        Fail(serial_msg::kWrite, ERROR_SEM_TIMEOUT);
    }
    // Cancelled by us when the bound passed: no error, as a timed-out write.
    if (error != 0 && !(error == ERROR_OPERATION_ABORTED && ended == Ended::kCancelled))
        Fail(serial_msg::kWrite, error);
}

// Never PURGE_RXABORT: it would end the receive thread's pending read.
void Win32Transport::Purge(bool input, bool output) {
    if (!input && !output) return;
    std::shared_lock handleLock(handleMutex_);
    CheckOpen(serial_msg::kPurge);
    std::lock_guard lock(rxMutex_);
    if (input) {
        HarvestLocked();
        held_ = false;
    }
    const DWORD flags = (input ? PURGE_RXCLEAR : 0) | (output ? PURGE_TXCLEAR : 0);
    if (!driver_->Purge(handle_, flags)) FailLast(serial_msg::kPurge);
}

void Win32Transport::Break(bool on) {
    std::shared_lock handleLock(handleMutex_);
    CheckOpen(serial_msg::kBreak);
    if (!driver_->SetBreak(handle_, on)) FailLast(serial_msg::kBreak);
}

}  // namespace vpdiag
