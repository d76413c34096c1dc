// The CP1251 table against Windows' own converter, byte by byte.
#include <windows.h>
// windows.h first, as the Windows headers expect.
#include <gtest/gtest.h>

#include <string>

#include "diagnosis/cp1251.h"

namespace vpdiag::testing {
namespace {

std::string Windows1251(char byte) {
    wchar_t wide[4];
    const int n = ::MultiByteToWideChar(1251, MB_ERR_INVALID_CHARS, &byte, 1, wide, 4);
    if (n <= 0) return {};
    char utf8[8];
    const int m = ::WideCharToMultiByte(CP_UTF8, 0, wide, n, utf8, sizeof utf8, nullptr, nullptr);
    return std::string(utf8, static_cast<std::size_t>(m > 0 ? m : 0));
}

TEST(Cp1251Test, TableAgreesWithWindowsOnEveryByteBut0x98) {
    for (int b = 1; b < 256; ++b) {
        // Windows maps 0x98 to U+0098, a control character; the unit never
        // sends it, and the table shows it as U+FFFD.
        if (b == 0x98) continue;
        const std::string one(1, static_cast<char>(b));
        EXPECT_EQ(Cp1251ToUtf8(one), Windows1251(static_cast<char>(b))) << "byte " << b;
    }
    EXPECT_EQ(Cp1251ToUtf8("\x98"), "\xEF\xBF\xBD");
}

}  // namespace
}  // namespace vpdiag::testing
