/*
 * Checks the fault catalogue, which maps the codes 0x50 to 0x5E to entries of text lines, in the
 * as-specified wording and two translations. One table of codes and line counts drives most of the
 * tests, so a code or line added to the catalogue has to be entered there first. The entries
 * fetched without a language serve as the reference: their lengths, blanks and joined text are
 * pinned, and the translations are compared with them line by line. The parser is tested apart
 * from the shipped texts, on short files held in the test. The last test reads all the languages
 * from several threads and compares the sums with the total the first test establishes.
 */
#include "faults/catalogue.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace vpdiag {
namespace {

struct EntryShape {
    std::uint8_t code;
    // Counts the heading and the empty lines too, not just the lines with words.
    std::size_t lines;
};

// Line counts of the 15 entries, as the text area shows them.
constexpr EntryShape kShapes[] = {
    {0x50, 22}, {0x51, 22}, {0x52, 17}, {0x53, 21}, {0x54, 22}, {0x55, 17}, {0x56, 21}, {0x57, 37},
    {0x58, 25}, {0x59, 28}, {0x5A, 18}, {0x5B, 26}, {0x5C, 19}, {0x5D, 27}, {0x5E, 10},
};

std::string UpperHex(std::uint8_t code) {
    // Two digits and the terminating zero: a byte never needs more, and %02X keeps a leading zero.
    char buf[3];
    std::snprintf(buf, sizeof buf, "%02X", static_cast<unsigned>(code));
    return buf;
}

TEST(FaultCatalogue, EveryEntryHasItsLengthAndHeader) {
    std::size_t total = 0;
    for (const EntryShape& shape : kShapes) {
        SCOPED_TRACE(UpperHex(shape.code));
        const std::vector<std::string>& lines = FaultCatalogue(shape.code);
        // Stops the test on a wrong length, so the fixed indices and back() below are reached only
        // for an entry that has those lines.
        ASSERT_EQ(lines.size(), shape.lines);
        total += lines.size();
        // The heading carries the code in upper case even where the button says "5a".
        EXPECT_EQ(lines[0], "Код неисправности " + UpperHex(shape.code));
        EXPECT_EQ(lines[1], "");
        EXPECT_EQ(lines[2], "Описание неисправности:");
        EXPECT_FALSE(lines.back().empty());
    }
    // Every size was matched with its row, so this sum guards the table itself against a dropped
    // or altered row. The thread test relies on the same 332.
    EXPECT_EQ(total, 332u);
}

// Samples the places where tidying would do harm: double blanks inside a line, blanks at its end,
// and two empty lines in a row, as in 0x57 at 33 and 34.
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
        // Keeps number - 1 within the entry if it has become shorter.
        ASSERT_GE(lines.size(), line.number);
        EXPECT_EQ(lines[line.number - 1], line.text);
    }
}

TEST(FaultCatalogue, CodesOutsideTheRangeHaveNoEntry) {
    // 0x4F and 0x5F are the direct neighbours of the range, so an off-by-one at either end shows
    // up here.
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
        // Newlines stand between lines only. One at the end would also give the split below an
        // extra empty piece.
        EXPECT_NE(text.back(), '\n');

        std::vector<std::string> split;
        std::size_t start = 0;
        for (;;) {
            const std::size_t nl = text.find('\n', start);
            // At the last line nl is npos, and substr cuts the huge count down to what is left.
            // The push comes before the break so that this line, which has no newline after it, is
            // kept too.
            split.push_back(text.substr(start, nl - start));
            if (nl == std::string::npos) break;
            start = nl + 1;
        }
        EXPECT_EQ(split, FaultCatalogue(shape.code));
    }
    EXPECT_TRUE(FaultCatalogueText(0x5E).starts_with(
        "Код неисправности 5E\n\nОписание неисправности:\n- Ошибка самодиагностики ТНВД\n"));
}

// FNV-1a, 64 bits: enough to notice any edit of a shipped text, including a
// blank stripped from a line end by an editor.
std::uint64_t Fnv1a(std::string_view text) {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (const char c : text) {
        // The cast matters where char is signed: a Cyrillic byte above 0x7F would otherwise be
        // sign-extended and flip the upper 56 bits of the hash.
        hash ^= static_cast<unsigned char>(c);
        // Unsigned overflow wraps modulo 2^64, which is what the algorithm expects.
        hash *= 0x100000001b3ull;
    }
    return hash;
}

// Checksums of the original entries' texts, as the text area shows them.
TEST(FaultCatalogue, AsSpecifiedTextIsTheOriginalByteForByte) {
    struct Original {
        std::uint8_t code;
        std::uint64_t fnv1a;
    };
    constexpr Original kOriginal[] = {
        {0x50, 0x924f5b8462f55728ull}, {0x51, 0x1f7db9606d859fcaull}, {0x52, 0xf8b4dd71f564e28eull},
        {0x53, 0x46c81de3b1acd025ull}, {0x54, 0xdb479214f8599802ull}, {0x55, 0x6443d19669d43b48ull},
        {0x56, 0x77999287b3ed7bbdull}, {0x57, 0x5cc4380b869614d7ull}, {0x58, 0x5f65d256411c6465ull},
        {0x59, 0x35b393a75b74a9c5ull}, {0x5A, 0x20c7972a9b4f3f24ull}, {0x5B, 0x8ee8b0b2f56add9aull},
        {0x5C, 0x673665ecb8bd2645ull}, {0x5D, 0x8a38eba0fd97ead5ull}, {0x5E, 0x043717399e3d3095ull},
    };
    for (const Original& entry : kOriginal) {
        SCOPED_TRACE(UpperHex(entry.code));
        // The hash covers the joined text, newlines included, so moving a line break changes it as
        // well. A deliberate change to an entry needs a new sum in the table.
        EXPECT_EQ(Fnv1a(FaultCatalogueText(entry.code, CatalogueLanguage::kAsSpecified)),
                  entry.fnv1a);
    }
}

struct Language {
    CatalogueLanguage lang;
    const char* name;
    const char* heading;  // the first line, before the code
};

constexpr Language kTranslations[] = {
    {CatalogueLanguage::kEnglish, "en", "Fault code "},
    {CatalogueLanguage::kRussian, "ru", "Код неисправности "},
};

// The line kinds a translation keeps in place: a reader of any language finds
// the same sections, in the same order, with the same checks under them.
char Shape(const std::string& line) {
    if (line.empty()) return 'E';
    // Tested before the colon, so an item that happens to end in ':' still counts as an item.
    if (line.starts_with("- ")) return '-';  // one cause, effect or check
    // Blanks at the end are skipped: "Возможные последствия для автомобиля: " is a heading
    // although its last byte is a blank.
    const std::size_t last = line.find_last_not_of(' ');
    if (line[last] == ':') return ':';  // a section heading
    return 'T';
}

// Looks at lead bytes and the continuation bytes they call for, which is enough to notice Cyrillic
// saved as CP1251. There "Ко" is CA EE: CA announces two bytes, but EE >> 6 is 3, not 2, so the
// answer is false.
bool IsUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80           ? 1
                                   : (lead >> 5) == 0x6  ? 2
                                   : (lead >> 4) == 0xE  ? 3
                                   : (lead >> 3) == 0x1E ? 4
                                                         : 0;
        // A length of 0 marks a byte that cannot start a character, and i would never advance on
        // it. The second test keeps the loop below from reading past the end.
        if (length == 0 || i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) >> 6) != 0x2) return false;
        }
        i += length;
    }
    return true;
}

TEST(FaultCatalogue, TranslationsKeepEachEntrysStructure) {
    for (const Language& language : kTranslations) {
        for (const EntryShape& shape : kShapes) {
            SCOPED_TRACE(std::string(language.name) + " " + UpperHex(shape.code));
            const std::vector<std::string>& original = FaultCatalogue(shape.code);
            const std::vector<std::string>& lines = FaultCatalogue(shape.code, language.lang);
            // Both vectors are indexed with the same i below, so unequal lengths must end the test
            // here.
            ASSERT_EQ(lines.size(), original.size());
            EXPECT_EQ(lines[0], language.heading + UpperHex(shape.code));
            for (std::size_t i = 0; i < lines.size(); ++i) {
                SCOPED_TRACE("line " + std::to_string(i + 1) + ": " + lines[i]);
                EXPECT_EQ(Shape(lines[i]), Shape(original[i])) << original[i];
                // A file saved in another encoding or with Windows line ends.
                EXPECT_TRUE(IsUtf8(lines[i]));
                EXPECT_EQ(lines[i].find('\r'), std::string::npos);
            }
        }
    }
}

// The Russian text mends a few slips of the original but keeps its blanks at
// line ends: an editor that strips them fails here.
TEST(FaultCatalogue, RussianKeepsTheOriginalsTrailingBlanks) {
    const auto trailingBlanks = [](const std::string& line) {
        const std::size_t last = line.find_last_not_of(' ');
        // npos means the line is empty or all blanks, so its whole size counts. Otherwise
        // "насосом. " gives 1, the bytes after the full stop.
        return last == std::string::npos ? line.size() : line.size() - last - 1;
    };
    std::size_t lines_with_blanks = 0;
    for (const EntryShape& shape : kShapes) {
        const std::vector<std::string>& original = FaultCatalogue(shape.code);
        const std::vector<std::string>& russian =
            FaultCatalogue(shape.code, CatalogueLanguage::kRussian);
        ASSERT_EQ(russian.size(), original.size());
        for (std::size_t i = 0; i < russian.size(); ++i) {
            SCOPED_TRACE(UpperHex(shape.code) + " line " + std::to_string(i + 1));
            EXPECT_EQ(trailingBlanks(russian[i]), trailingBlanks(original[i]));
            if (trailingBlanks(original[i]) != 0) ++lines_with_blanks;
        }
    }
    // If the blanks were stripped from both texts, the comparisons above would all pass as 0
    // against 0. This count makes that fail.
    EXPECT_GT(lines_with_blanks, 0u);
    // The double blank inside this line is a slip the Russian text mends.
    EXPECT_EQ(FaultCatalogue(0x50, CatalogueLanguage::kRussian)[16],
              "- Заменить электромагнитный клапан регулировки количества");
}

TEST(FaultCatalogue, ParsesTheFileFormat) {
    struct Case {
        const char* name;
        std::string_view file;
        std::uint8_t code;
        std::vector<std::string> lines;
    };
    // Together the rows fix the format: a header is two hex digits in brackets, one empty line
    // before the next header or the file's end is a separator and not text, and a backslash at the
    // start of a line is removed so that the rest is taken literally.
    const Case kCases[] = {
        {"comments before the first entry", "# [51]\n# note\n[50]\nA\n", 0x50, {"A"}},
        {"one empty line separates entries", "[50]\nA\n\n[51]\nB\n", 0x50, {"A"}},
        {"a second empty line is text", "[50]\nA\n\n\n[51]\nB\n", 0x50, {"A", ""}},
        {"empty lines and blanks inside", "[50]\nA \n\n\n  B  \n", 0x50, {"A ", "", "", "  B  "}},
        {"last entry without a final newline", "[50]\nA\n[5E]\nB", 0x5E, {"B"}},
        {"last entry with an empty line at the end", "[5E]\nB\n\n", 0x5E, {"B"}},
        {"escaped header", "[50]\n\\[51]\nA\n", 0x50, {"[51]", "A"}},
        {"escaped backslash", "[50]\n\\\\x\n\\y\n", 0x50, {"\\x", "y"}},
        {"bracketed text that is no header", "[50]\n[5G]\n[500]\n", 0x50, {"[5G]", "[500]"}},
        {"lower-case header", "[5a]\nA\n", 0x5A, {"A"}},
        {"Windows line ends", "[50]\r\nA \r\n\r\n[51]\r\nB\r\n", 0x50, {"A "}},
        {"entry outside the table is dropped", "[50]\nA\n[4F]\nB\n", 0x50, {"A"}},
        {"missing entry", "[50]\nA\n", 0x51, {}},
        {"a repeated code keeps the last entry", "[50]\nA\n[50]\nB\n", 0x50, {"B"}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::vector<std::string>> entries = ParseFaultCatalogue(c.file);
        // The result has a slot for each code from 0x50 to 0x5E whatever the file holds, so 0x5E
        // is at index 14 and a missing entry is an empty vector.
        ASSERT_EQ(entries.size(), 15u);
        EXPECT_EQ(entries[c.code - 0x50], c.lines);
    }
}

constexpr CatalogueLanguage kLanguages[] = {
    CatalogueLanguage::kAsSpecified, CatalogueLanguage::kEnglish, CatalogueLanguage::kRussian};

// The first use parses the texts; readers on several threads at once must all
// see the same, complete catalogue (checked under ThreadSanitizer).
TEST(FaultCatalogue, FirstUseFromSeveralThreads) {
    // Each thread adds to its own element and the vector is never resized while they run, so the
    // sums need no lock.
    std::vector<std::size_t> total(4, 0);
    std::vector<std::thread> readers;
    for (std::size_t t = 0; t < total.size(); ++t) {
        // t is captured by value because the loop goes on changing it while the thread runs.
        readers.emplace_back([&total, t] {
            for (const CatalogueLanguage lang : kLanguages) {
                for (const EntryShape& shape : kShapes) {
                    total[t] += FaultCatalogue(shape.code, lang).size();
                }
            }
        });
    }
    for (std::thread& reader : readers) reader.join();
    // Three languages of 332 lines each, 996 in all, as translations have the same line counts. A
    // reader that met a half-filled catalogue would fall short. The 3 has to follow the length of
    // kLanguages.
    for (const std::size_t lines : total) EXPECT_EQ(lines, 3 * 332u);
}

}  // namespace
}  // namespace vpdiag
