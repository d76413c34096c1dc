#include "faults/catalogue.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace vpdiag {
namespace {

struct EntryShape {
    std::uint8_t code;
    std::size_t lines;
};

// Line counts of the 15 entries, as the text area shows them.
constexpr EntryShape kShapes[] = {
    {0x50, 22}, {0x51, 22}, {0x52, 17}, {0x53, 21}, {0x54, 22}, {0x55, 17}, {0x56, 21}, {0x57, 37},
    {0x58, 25}, {0x59, 28}, {0x5A, 18}, {0x5B, 26}, {0x5C, 19}, {0x5D, 27}, {0x5E, 10},
};

std::string UpperHex(std::uint8_t code) {
    char buf[3];
    std::snprintf(buf, sizeof buf, "%02X", static_cast<unsigned>(code));
    return buf;
}

TEST(FaultCatalogue, EveryEntryHasItsLengthAndHeader) {
    std::size_t total = 0;
    for (const EntryShape& shape : kShapes) {
        SCOPED_TRACE(UpperHex(shape.code));
        const std::vector<std::string>& lines = FaultCatalogue(shape.code);
        ASSERT_EQ(lines.size(), shape.lines);
        total += lines.size();
        // The heading carries the code in upper case even where the button says "5a".
        EXPECT_EQ(lines[0], "Код неисправности " + UpperHex(shape.code));
        EXPECT_EQ(lines[1], "");
        EXPECT_EQ(lines[2], "Описание неисправности:");
        EXPECT_FALSE(lines.back().empty());
    }
    EXPECT_EQ(total, 332u);
}

TEST(FaultCatalogue, BlanksAndEmptyLinesAreKept) {
    struct Line {
        std::uint8_t code;
        std::size_t number;  // 1-based, as counted in the text area
        const char* text;
    };
    const Line kLines[] = {
        {0x54, 14, "- Недостаточная мощность  "},
        {0x57, 33, ""},
        {0x57, 34, ""},
        {0x5B, 23, ""},
        {0x5B, 24, ""},
        {0x5B, 10, "- Неисправность блока управления  насосом"},
        {0x57, 20, "Возможные последствия для автомобиля: "},
        {0x50, 17, "- Заменить электромагнитный  клапан регулировки количества"},
        {0x54, 9, "Возможная запись неисправности в блоке управления двигателем: "},
        {0x5B, 25, "- Заменить блок управления насосом.  "},
        {0x57, 32, "насосом. "},
        {0x5A, 8, "- Неисправность датчика коленвала в автомобиле или обрыв провода "},
    };
    for (const Line& line : kLines) {
        SCOPED_TRACE(UpperHex(line.code) + " line " + std::to_string(line.number));
        const std::vector<std::string>& lines = FaultCatalogue(line.code);
        ASSERT_GE(lines.size(), line.number);
        EXPECT_EQ(lines[line.number - 1], line.text);
    }
}

TEST(FaultCatalogue, CodesOutsideTheRangeHaveNoEntry) {
    for (std::uint8_t code : {0x00, 0x4F, 0x5F, 0xFF}) {
        SCOPED_TRACE(UpperHex(code));
        EXPECT_TRUE(FaultCatalogue(code).empty());
        EXPECT_EQ(FaultCatalogueText(code), "");
    }
}

TEST(FaultCatalogue, TextJoinsTheLinesWithNewlines) {
    for (const EntryShape& shape : kShapes) {
        SCOPED_TRACE(UpperHex(shape.code));
        const std::string text = FaultCatalogueText(shape.code);
        ASSERT_FALSE(text.empty());
        EXPECT_NE(text.back(), '\n');

        std::vector<std::string> split;
        std::size_t start = 0;
        for (;;) {
            const std::size_t nl = text.find('\n', start);
            split.push_back(text.substr(start, nl - start));
            if (nl == std::string::npos) break;
            start = nl + 1;
        }
        EXPECT_EQ(split, FaultCatalogue(shape.code));
    }
    EXPECT_TRUE(FaultCatalogueText(0x5E).starts_with(
        "Код неисправности 5E\n\nОписание неисправности:\n- Ошибка самодиагностики ТНВД\n"));
}

}  // namespace
}  // namespace vpdiag
