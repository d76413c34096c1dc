// The tester's end of the in-process line is a pipe; these are its system
// calls (pipe_os_posix.cpp, pipe_os_win32.cpp). Errors throw
// std::system_error with errno.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vpsim::pipe_os {

// A pipe whose read end never blocks.
void Make(int& readEnd, int& writeEnd);
void Close(int fd);
std::size_t BytesWaiting(int readEnd);
// At most n bytes, never waits; 0 when none.
std::size_t Read(int readEnd, std::uint8_t* buf, std::size_t n);
// False when the pipe is full (the tester stopped reading) or failed.
bool WriteByte(int writeEnd, std::uint8_t b);

}  // namespace vpsim::pipe_os
