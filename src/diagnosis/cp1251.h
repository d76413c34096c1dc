#pragma once

#include <string>

namespace vpdiag {

// Single-byte Windows-1251 text to UTF-8 (the unit's identification texts),
// by a table of our own, the same on every platform: glibc's iconv and
// Windows' MultiByteToWideChar agree with it (and the tests check that), but
// neither is on the other system, and they differ on 0x98. Never fails:
// 0x98, the one byte without a character, becomes U+FFFD.
std::string Cp1251ToUtf8(const std::string& bytes);

}  // namespace vpdiag
