/*
 * Carries the stop signal on an unnamed kernel event, created unset and closed with the object.
 */
#include <windows.h>

#include "port/errors.h"
#include "port/stop_event.h"

namespace vpdiag {

// Manual reset (TRUE): a satisfied wait leaves the event set, so IsSet() cannot use up the stop
// before Wait() sees it.
StopEvent::StopEvent()
    : native_(reinterpret_cast<std::intptr_t>(::CreateEventW(nullptr, TRUE, FALSE, nullptr))) {
    if (native_ == 0) throw SerialError(serial_msg::kOpen, static_cast<int>(::GetLastError()));
}

StopEvent::~StopEvent() { ::CloseHandle(reinterpret_cast<HANDLE>(native_)); }

void StopEvent::Set() { ::SetEvent(reinterpret_cast<HANDLE>(native_)); }

bool StopEvent::IsSet() const {
    // WAIT_TIMEOUT here means not set yet.
    return ::WaitForSingleObject(reinterpret_cast<HANDLE>(native_), 0) == WAIT_OBJECT_0;
}

void StopEvent::Wait() const { ::WaitForSingleObject(reinterpret_cast<HANDLE>(native_), INFINITE); }

}  // namespace vpdiag
