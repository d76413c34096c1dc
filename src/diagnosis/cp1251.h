#pragma once

#include <string>

namespace vpdiag {

// Single-byte Windows-1251 text to UTF-8 (the unit's identification texts),
// by glibc's iconv, or by Cp1251ToUtf8ByTable where iconv lacks the code
// page. Never fails: 0x98, the one byte without a character, becomes U+FFFD.
std::string Cp1251ToUtf8(const std::string& bytes);
// The same conversion by a table of our own.
std::string Cp1251ToUtf8ByTable(const std::string& bytes);

}  // namespace vpdiag
