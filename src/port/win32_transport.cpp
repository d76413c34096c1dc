#include "port/win32_transport.h"

#include <algorithm>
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

HANDLE NewEvent(const char* step) {
    HANDLE e =
        ::CreateEventW(nullptr, TRUE, FALSE, nullptr);  // manual reset, as overlapped I/O wants
    if (e == nullptr) FailLast(step);
    return e;
}

void CloseEvent(OVERLAPPED& o) {
    if (o.hEvent != nullptr) ::CloseHandle(o.hEvent);
    o.hEvent = nullptr;
}

}  // namespace

std::unique_ptr<Transport> OpenSerialTransport(const std::string& portName, Clock& clock) {
    const PortTarget target = ResolvePortName(portName);
    if (target.kind != PortTarget::Kind::kDevice) Fail(serial_msg::kOpen, ERROR_FILE_NOT_FOUND);
    return std::make_unique<Win32Transport>(target.devicePath, clock);
}

Win32Transport::Win32Transport(const std::string& devicePath, Clock&) {
    // No sharing: a second opener, this tool or another, gets ERROR_ACCESS_DENIED.
    handle_ = ::CreateFileW(Widen(devicePath).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                            OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (handle_ == INVALID_HANDLE_VALUE) FailLast(serial_msg::kOpen);
    try {
        rxOverlapped_.hEvent = NewEvent(serial_msg::kOpen);
        readOverlapped_.hEvent = NewEvent(serial_msg::kOpen);
        txOverlapped_.hEvent = NewEvent(serial_msg::kOpen);
        SetUpLine();
    } catch (...) {
        ::CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
        CloseEvent(rxOverlapped_);
        CloseEvent(readOverlapped_);
        CloseEvent(txOverlapped_);
        throw;
    }
}

Win32Transport::~Win32Transport() {
    if (handle_ == INVALID_HANDLE_VALUE) return;
    if (rxPending_) {
        // The pending read ends here, not at CloseHandle: its OVERLAPPED must
        // outlive it.
        ::CancelIoEx(handle_, &rxOverlapped_);
        DWORD got = 0;
        ::GetOverlappedResult(handle_, &rxOverlapped_, &got, TRUE);
    }
    ::CloseHandle(handle_);
    CloseEvent(rxOverlapped_);
    CloseEvent(readOverlapped_);
    CloseEvent(txOverlapped_);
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

    // No read time-outs: the receive thread's pending read waits for its one
    // byte, and Read() asks only for bytes already queued, which it gets at
    // once. Writes are bounded as the line's write time-out is.
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = 0;
    timeouts.ReadTotalTimeoutMultiplier = 0;
    timeouts.ReadTotalTimeoutConstant = 0;
    timeouts.WriteTotalTimeoutMultiplier = kWritePerByteMs;
    timeouts.WriteTotalTimeoutConstant = kWriteConstantMs;
    if (!::SetCommTimeouts(handle_, &timeouts)) FailLast(serial_msg::kSetCommTimeouts);
}

// Takes the pending read's byte once it has come.
void Win32Transport::HarvestLocked() {
    if (!rxPending_) return;
    DWORD got = 0;
    if (::GetOverlappedResult(handle_, &rxOverlapped_, &got, FALSE)) {
        rxPending_ = false;
        if (got == 1) {
            held_ = true;
            heldByte_ = rxByte_;
        }
        return;
    }
    const DWORD e = ::GetLastError();
    if (e == ERROR_IO_INCOMPLETE) return;
    rxPending_ = false;
    if (e != ERROR_OPERATION_ABORTED) rxError_ = e;
}

std::size_t Win32Transport::QueuedLocked(const char* step) {
    DWORD errors = 0;
    COMSTAT stat{};
    if (!::ClearCommError(handle_, &errors, &stat)) FailLast(step);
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
    for (;;) {
        {
            std::lock_guard lock(rxMutex_);
            try {
                if (AvailableLocked(serial_msg::kClearCommError) > 0) return InputWait::kInput;
            } catch (const SerialError& e) {
                return IsDeviceGone(e.code()) ? InputWait::kHungUp : InputWait::kFailed;
            }
            if (!rxPending_) {
                ::ResetEvent(rxOverlapped_.hEvent);
                if (!::ReadFile(handle_, &rxByte_, 1, nullptr, &rxOverlapped_)) {
                    const DWORD e = ::GetLastError();
                    if (e != ERROR_IO_PENDING)
                        return IsDeviceGone(static_cast<int>(e)) ? InputWait::kHungUp
                                                                 : InputWait::kFailed;
                }
                // Pending, or done at once: the harvest tells.
                rxPending_ = true;
                continue;
            }
        }
        const HANDLE handles[2] = {reinterpret_cast<HANDLE>(stop.Native()), rxOverlapped_.hEvent};
        const DWORD r = ::WaitForMultipleObjects(2, handles, FALSE, INFINITE);
        if (r == WAIT_OBJECT_0) return InputWait::kStopped;
        if (r != WAIT_OBJECT_0 + 1) return InputWait::kFailed;
    }
}

std::size_t Win32Transport::BytesWaiting() {
    std::lock_guard lock(rxMutex_);
    return AvailableLocked(serial_msg::kClearCommError);
}

std::size_t Win32Transport::Read(std::uint8_t* buf, std::size_t n) {
    if (n == 0) return 0;
    std::lock_guard lock(rxMutex_);
    const std::size_t available = AvailableLocked(serial_msg::kRead);
    std::size_t got = 0;
    if (held_) {
        buf[got++] = heldByte_;
        held_ = false;
    }
    const std::size_t want = std::min(n, available) - got;
    if (want == 0) return got;
    // Only bytes already queued are asked for, so the read completes at once.
    DWORD read = 0;
    if (!::ReadFile(handle_, buf + got, static_cast<DWORD>(want), nullptr, &readOverlapped_)) {
        const DWORD e = ::GetLastError();
        if (e != ERROR_IO_PENDING) Fail(serial_msg::kRead, e);
    }
    if (!::GetOverlappedResult(handle_, &readOverlapped_, &read, TRUE)) FailLast(serial_msg::kRead);
    return got + read;
}

void Win32Transport::Write(const std::uint8_t* buf, std::size_t n) {
    if (n == 0) return;
    std::lock_guard lock(txMutex_);
    DWORD put = 0;
    if (!::WriteFile(handle_, buf, static_cast<DWORD>(n), nullptr, &txOverlapped_)) {
        const DWORD e = ::GetLastError();
        if (e != ERROR_IO_PENDING) Fail(serial_msg::kWrite, e);
        // The driver's own time-out ends the write; this bound only guards
        // against a driver that ignores it. Timed out, the rest is not sent.
        const DWORD bound = kWriteConstantMs + kWritePerByteMs * static_cast<DWORD>(n);
        if (::WaitForSingleObject(txOverlapped_.hEvent, bound + kWriteConstantMs) != WAIT_OBJECT_0)
            ::CancelIoEx(handle_, &txOverlapped_);
    }
    if (!::GetOverlappedResult(handle_, &txOverlapped_, &put, TRUE)) {
        const DWORD e = ::GetLastError();
        if (e != ERROR_OPERATION_ABORTED) Fail(serial_msg::kWrite, e);
    }
}

// Never PURGE_RXABORT: it would end the receive thread's pending read.
void Win32Transport::Purge(bool input, bool output) {
    if (!input && !output) return;
    std::lock_guard lock(rxMutex_);
    if (input) {
        HarvestLocked();
        held_ = false;
    }
    const DWORD flags = (input ? PURGE_RXCLEAR : 0) | (output ? PURGE_TXCLEAR : 0);
    if (!::PurgeComm(handle_, flags)) FailLast(serial_msg::kPurge);
}

void Win32Transport::Break(bool on) {
    if (!(on ? ::SetCommBreak(handle_) : ::ClearCommBreak(handle_))) FailLast(serial_msg::kBreak);
}

}  // namespace vpdiag
