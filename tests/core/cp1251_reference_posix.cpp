// The CP1251 table against glibc's iconv, byte by byte.
#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

#include "diagnosis/cp1251.h"

namespace vpdiag::testing {
namespace {

std::string Iconv(iconv_t cd, char byte) {
    char* in = &byte;
    std::size_t inLeft = 1;
    char buf[8];
    char* out = buf;
    std::size_t outLeft = sizeof buf;
    if (::iconv(cd, &in, &inLeft, &out, &outLeft) == static_cast<std::size_t>(-1)) return {};
    return std::string(buf, static_cast<std::size_t>(out - buf));
}

TEST(Cp1251Test, TableAgreesWithIconvOnEveryByte) {
    iconv_t cd = ::iconv_open("UTF-8", "CP1251");
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
    for (int b = 1; b < 256; ++b) {
        const std::string one(1, static_cast<char>(b));
        const std::string want = Iconv(cd, static_cast<char>(b));
        // 0x98 has no character: iconv refuses it, the table gives U+FFFD.
        EXPECT_EQ(Cp1251ToUtf8(one), want.empty() ? "\xEF\xBF\xBD" : want) << "byte " << b;
    }
    ::iconv_close(cd);
}

}  // namespace
}  // namespace vpdiag::testing
