// Errors are raised, not returned. On the UI thread every handler runs through
// one wrapper that shows the text in the error box and carries on; inside the
// receive event an error ends the port's event thread silently.
#pragma once

#include <stdexcept>
#include <string>

namespace vpdiag {

class DiagError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A failing step of the serial port: "<step message> (win error code: <errno>)".
// The step and the number stay apart as well, for a front end that shows the
// step in its own language.
class SerialError : public DiagError {
  public:
    SerialError(const std::string& step, int code)
        : DiagError(step + " (win error code: " + std::to_string(code) + ")"),
          step_(step),
          code_(code) {}
    const std::string& step() const { return step_; }
    int code() const { return code_; }

  private:
    std::string step_;
    int code_;
};

// The step messages of the serial port.
namespace serial_msg {
inline constexpr const char* kOpen = "Unable to open com port";
inline constexpr const char* kSetupComm = "SetupComm function failed";
inline constexpr const char* kSetCommState = "SetCommState function failed";
inline constexpr const char* kSetCommTimeouts = "SetCommTimeouts failed";
inline constexpr const char* kPurge = "PurgeComm function failed";
inline constexpr const char* kBreak = "EscapeCommFunction function failed";
inline constexpr const char* kWrite = "WriteFile function failed";
inline constexpr const char* kRead = "ReadFile function failed";
inline constexpr const char* kClearCommError = "ClearCommError function failed";
}  // namespace serial_msg

}  // namespace vpdiag
