// The report's pages, laid out with a font of known widths: where lines
// break, where pages end, what a table row and a heading do at a page's foot.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "reading/report_layout.h"

using namespace vpdiag;

namespace {

// Every character 500/1000 em wide (5 points at 10 points), a blank 250;
// ascent 800, descent -200: a 10 point line is 10 points high.
class FixedMetrics final : public FontMetrics {
  public:
    double Advance(char32_t c, FontWeight) const override { return c == U' ' ? 250 : 500; }
    double Ascent(FontWeight) const override { return 800; }
    double Descent(FontWeight) const override { return -200; }
};

// A page whose text column is 100 points wide: 20 characters at 10 points.
PageGeometry Narrow(double height = 400) {
    PageGeometry page;
    page.width = 140;
    page.left = 20;
    page.right = 20;
    page.height = height;
    page.top = 20;
    page.bottom = 40;
    return page;
}

ReportDocument Document() {
    ReportDocument doc;
    doc.title = "Report";
    doc.meta = {{"Date", "2026-03-01"}};
    doc.identificationHeading = "Identification";
    doc.identification = {{"Serial", "123"}};
    doc.faultsHeading = "Faults";
    doc.faultsSummary = "Stored: 1";
    doc.clearsHeading = "Cleared";
    doc.noClears = "None";
    return doc;
}

// The texts of all pages in order, the page numbers left out.
std::vector<std::string> Texts(const ReportLayout& layout, double size = 10) {
    std::vector<std::string> out;
    for (const auto& page : layout.pages)
        for (const auto& run : page.texts)
            if (run.size == size) out.push_back(run.text);
    return out;
}

std::vector<std::string> Description(const ReportLayout& layout) {
    std::vector<std::string> all = Texts(layout);
    const auto from = std::find(all.begin(), all.end(), "Occurrences: 1");
    const auto to = std::find(all.begin(), all.end(), "None");
    return {from + 1, to};
}

ReportDocument WithDescription(std::vector<std::string> lines) {
    ReportDocument doc = Document();
    doc.faults.push_back({"Fault 0x50", "Occurrences: 1", std::move(lines), ""});
    return doc;
}

TEST(ReportLayout, LinesBreakAtBlanksAndKeepTheirOwnBlanks) {
    const FixedMetrics metrics;
    struct Case {
        const char* name;
        std::string line;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"fits", "twenty characters ok", {"twenty characters ok"}},
        {"breaks at the last blank that fits",
         "one two three four five six",
         {"one two three four", "five six"}},
        // A blank is half a character: 20 letters and the blank after them fit.
        {"the blank at the break is swallowed",
         "aaaaaaaaaaaaaaaaaaaa bbb",
         {std::string(20, 'a'), "bbb"}},
        {"a word longer than the line breaks anywhere",
         std::string(45, 'x'),
         {std::string(20, 'x'), std::string(20, 'x'), std::string(5, 'x')}},
        {"the catalogue's indent and runs of blanks stay", "  - a  b", {"  - a  b"}},
        {"an empty line keeps its place", "", {}},
        {"Cyrillic counts characters, not bytes",
         "Датчик положения дозатора",
         {"Датчик положения", "дозатора"}},
    };
    for (const Case& c : cases) {
        const ReportLayout layout =
            LayoutReport(WithDescription({c.line, "end"}), metrics, Narrow());
        std::vector<std::string> expected = c.expected;
        expected.push_back("end");
        EXPECT_EQ(Description(layout), expected) << c.name;
    }
    // The empty line's height is kept: "end" is two lines below the count.
    const ReportLayout layout = LayoutReport(WithDescription({"", "end"}), metrics, Narrow());
    double count = 0, end = 0;
    for (const auto& run : layout.pages[0].texts) {
        if (run.text == "Occurrences: 1") count = run.baseline;
        if (run.text == "end") end = run.baseline;
    }
    EXPECT_DOUBLE_EQ(end - count, 20);
}

// Nothing passes the foot of a page, every line of a long description is
// there once and in order, and each page has its number.
TEST(ReportLayout, ALongDescriptionFlowsOntoFurtherPages) {
    const FixedMetrics metrics;
    std::vector<std::string> lines;
    for (int i = 0; i < 80; ++i) lines.push_back("line " + std::to_string(i));
    const PageGeometry page = Narrow();
    const ReportLayout layout = LayoutReport(WithDescription(lines), metrics, page);
    ASSERT_GE(layout.pages.size(), 3u);
    EXPECT_EQ(Description(layout), lines);
    for (std::size_t i = 0; i < layout.pages.size(); ++i) {
        const auto& texts = layout.pages[i].texts;
        for (const auto& run : texts) {
            if (run.size != 10) continue;
            EXPECT_LE(run.baseline + 2, page.height - page.bottom) << run.text;
            EXPECT_GE(run.baseline - 8, page.top) << run.text;
            EXPECT_LE(run.x + run.width, page.width - page.right + 1e-9) << run.text;
        }
        ASSERT_FALSE(texts.empty());
        EXPECT_EQ(texts.back().text, std::to_string(i + 1));
        EXPECT_GT(texts.back().baseline, page.height - page.bottom);
    }
    EXPECT_EQ(layout.width, page.width);
    EXPECT_EQ(layout.title, "Report");
}

// A fault's heading that would be the last line on a page goes to the next
// one with its first line.
TEST(ReportLayout, AHeadingNeverEndsAPage) {
    const FixedMetrics metrics;
    for (int filler = 0; filler < 40; ++filler) {
        ReportDocument doc = WithDescription(std::vector<std::string>(filler, "x"));
        doc.faults.push_back({"Fault 0x5A", "Occurrences: 2", {"y"}, ""});
        const ReportLayout layout = LayoutReport(doc, metrics, Narrow());
        for (const auto& page : layout.pages) {
            for (std::size_t i = 0; i < page.texts.size(); ++i) {
                if (page.texts[i].weight != FontWeight::kBold || page.texts[i].size == 10) continue;
                ASSERT_LT(i + 1, page.texts.size()) << filler;
                EXPECT_NE(page.texts[i + 1].text, std::to_string(&page - &layout.pages[0] + 1))
                    << "heading " << page.texts[i].text << " ends a page; filler " << filler;
            }
        }
    }
}

// Captions bold in the first column, values beside them; a value with a line
// feed, or too long for its cell, takes more lines and the row grows with it.
TEST(ReportLayout, TableRowsGrowWithTheirValues) {
    const FixedMetrics metrics;
    ReportDocument doc = Document();
    doc.identification = {{"Original", "one\ntwo"}, {"Serial", std::string(30, 's')}, {"Id", "7"}};
    const ReportLayout layout = LayoutReport(doc, metrics, Narrow(2000));
    const ReportPage& page = layout.pages.at(0);
    std::vector<const TextRun*> bold, plain;
    for (const auto& run : page.texts) {
        if (run.size != 10) continue;
        (run.weight == FontWeight::kBold ? bold : plain).push_back(&run);
    }
    std::vector<std::string> values;
    for (const TextRun* run : plain) values.push_back(run->text);
    // The value column is 70 points less 8 of padding: 12 characters.
    EXPECT_EQ(values,
              (std::vector<std::string>{"2026-03-01", "one", "two", "ssssssssssss", "ssssssssssss",
                                        "ssssss", "7", "Stored: 1", "None"}));
    // Two cells a row; the rows stack without gaps, each as high as its lines.
    ASSERT_EQ(page.cells.size(), 8u);
    const double heights[] = {18, 28, 38, 18};
    for (std::size_t row = 0; row < 4; ++row) {
        const CellFrame& caption = page.cells[2 * row];
        const CellFrame& value = page.cells[2 * row + 1];
        EXPECT_DOUBLE_EQ(caption.height, heights[row]) << row;
        EXPECT_DOUBLE_EQ(value.height, heights[row]) << row;
        EXPECT_DOUBLE_EQ(caption.x + caption.width, value.x);
        if (row >= 2) {
            EXPECT_DOUBLE_EQ(page.cells[2 * row].y, page.cells[2 * row - 2].y + heights[row - 1]);
        }
    }
    for (const TextRun* run : bold) EXPECT_LT(run->x, page.cells[1].x) << run->text;
}

// A row taller than a whole page goes on over the pages it needs, framed on
// each.
TEST(ReportLayout, ARowTallerThanAPageGoesOn) {
    const FixedMetrics metrics;
    ReportDocument doc = Document();
    std::string value;
    for (int i = 0; i < 60; ++i) value += "v" + std::to_string(i) + "\n";
    value.pop_back();
    doc.job = {{"Customer", value}};
    const ReportLayout layout = LayoutReport(doc, metrics, Narrow(300));
    std::vector<std::string> seen;
    for (const auto& page : layout.pages) {
        for (const auto& run : page.texts)
            if (run.text.front() == 'v') seen.push_back(run.text);
        for (const auto& cell : page.cells) EXPECT_LE(cell.y + cell.height, 300 - 40 + 1e-9);
    }
    ASSERT_EQ(seen.size(), 60u);
    for (int i = 0; i < 60; ++i) EXPECT_EQ(seen[i], "v" + std::to_string(i));
}

TEST(ReportLayout, DrawableText) {
    EXPECT_EQ(DrawableText("a\tb\x01"), "a b ");
    EXPECT_EQ(DrawableText("Ёж №1"), "Ёж №1");
    EXPECT_EQ(DrawableText("\xF0\x9F\x98\x80"), "\xEF\xBF\xBD");  // beyond the BMP
    EXPECT_EQ(DrawableText("a\xC3("), "a\xEF\xBF\xBD(");          // a broken sequence
    EXPECT_EQ(DrawableText("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");  // a surrogate
    EXPECT_EQ(DrawableText("\xC0\xAF"), "\xEF\xBF\xBD\xEF\xBF\xBD");                  // overlong
    EXPECT_EQ(DecodeUtf8("Жx"), U"Жx");
}

}  // namespace
