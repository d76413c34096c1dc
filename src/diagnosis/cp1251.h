#pragma once

#include <string>

namespace vpdiag {

// Single-byte Windows-1251 text to UTF-8 (the unit's identification texts).
std::string Cp1251ToUtf8(const std::string& bytes);

}  // namespace vpdiag
