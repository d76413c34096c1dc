#include "reading/report_layout.h"

#include <algorithm>
#include <cmath>

namespace vpdiag {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// The report's type sizes in points, as the report has always had them.
constexpr double kHeaderSize = 9;  // the workshop's lines, the page numbers
constexpr double kTitleSize = 18;
constexpr double kSectionSize = 13;  // Identification, Fault codes, ...
constexpr double kFaultSize = 11;    // one fault's heading
constexpr double kTextSize = 10;
// Tables: the caption column's share of the width, the padding inside a
// cell and its frame.
constexpr double kCaptionShare = 0.30;
constexpr double kCellPadding = 4;
constexpr double kFrameWidth = 0.5;
// From the page's foot to the baseline of its number.
constexpr double kPageNumberRise = 22;

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// One code point from `text` at `i`, which moves past it; an invalid or
// overlong sequence, a surrogate or a value past U+10FFFF is one U+FFFD for
// its first byte.
char32_t NextCodePoint(std::string_view text, std::size_t& i) {
    const auto byte = [&text](std::size_t at) { return static_cast<unsigned char>(text[at]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) {
        ++i;
        return lead;
    }
    int extra = 0;
    char32_t c = 0;
    char32_t least = 0;
    if ((lead & 0xE0) == 0xC0) {
        extra = 1, c = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2, c = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3, c = lead & 0x07, least = 0x10000;
    } else {
        ++i;
        return kReplacement;
    }
    for (int k = 1; k <= extra; ++k) {
        if (i + k >= text.size() || (byte(i + k) & 0xC0) != 0x80) {
            ++i;
            return kReplacement;
        }
        c = (c << 6) | (byte(i + k) & 0x3F);
    }
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        ++i;
        return kReplacement;
    }
    i += extra + 1;
    return c;
}

// Lays out blocks of text top to bottom, page after page.
class Flow {
  public:
    Flow(const FontMetrics& metrics, const PageGeometry& page) : metrics_(metrics), page_(page) {
        NewPage();
    }

    double TextWidth() const { return page_.width - page_.left - page_.right; }

    double LineHeight(double size, FontWeight weight) const {
        return (metrics_.Ascent(weight) - metrics_.Descent(weight)) * size / 1000;
    }

    // Space between blocks; none at the top of a page.
    void Gap(double points) {
        if (!atTop_) y_ += points;
    }

    // Starts a new page unless `height` still fits on this one, or this page
    // is still empty.
    void Need(double height) {
        if (!atTop_ && y_ + height > Bottom()) NewPage();
    }

    // A paragraph: its lines wrapped to the text width.
    void Paragraph(const std::string& text, double size, FontWeight weight) {
        for (const std::string& line : Wrap(text, size, weight, TextWidth())) {
            const double height = LineHeight(size, weight);
            Need(height);
            Place(line, page_.left, y_, size, weight);
            y_ += height;
            atTop_ = false;
        }
    }

    // A heading, kept on one page with the first line of what follows it
    // (`next`: that line's height).
    void Heading(const std::string& text, double size, double next) {
        Gap(size);
        const auto lines = Wrap(text, size, FontWeight::kBold, TextWidth());
        Need(static_cast<double>(lines.size()) * LineHeight(size, FontWeight::kBold) + size / 3 +
             next);
        Paragraph(text, size, FontWeight::kBold);
        y_ += size / 3;
    }

    // The height of a table's first row, for a heading above it.
    double FirstRowHeight(const std::vector<ReportRow>& rows) const {
        if (rows.empty()) return 0;
        const Row row = MakeRow(rows.front());
        return 2 * kCellPadding +
               static_cast<double>(std::max(row.caption.size(), row.value.size())) *
                   LineHeight(kTextSize, FontWeight::kBold);
    }

    // Two columns, the captions bold; each row's cells framed. A row that
    // does not fit moves to the next page whole; one taller than a page
    // goes on over as many pages as it needs.
    void Table(const std::vector<ReportRow>& rows) {
        const double lineHeight = LineHeight(kTextSize, FontWeight::kBold);
        const double captionWidth = TextWidth() * kCaptionShare;
        const double valueWidth = TextWidth() - captionWidth;
        const double ascent = metrics_.Ascent(FontWeight::kBold) * kTextSize / 1000;
        const double full = Bottom() - page_.top;
        for (const ReportRow& source : rows) {
            const Row row = MakeRow(source);
            const std::size_t total =
                std::max<std::size_t>(1, std::max(row.caption.size(), row.value.size()));
            const double height = 2 * kCellPadding + static_cast<double>(total) * lineHeight;
            if (height <= full) Need(height);
            std::size_t done = 0;
            while (done < total) {
                const double room = Bottom() - y_ - 2 * kCellPadding;
                std::size_t take =
                    room > 0 ? static_cast<std::size_t>(std::floor(room / lineHeight + 1e-9)) : 0;
                if (take == 0 && atTop_) take = 1;  // at least one line a page
                if (take == 0) {
                    NewPage();
                    continue;
                }
                take = std::min(take, total - done);
                const double cellHeight = 2 * kCellPadding + static_cast<double>(take) * lineHeight;
                pages_.back().cells.push_back(
                    {page_.left, y_, captionWidth, cellHeight, kFrameWidth});
                pages_.back().cells.push_back(
                    {page_.left + captionWidth, y_, valueWidth, cellHeight, kFrameWidth});
                for (std::size_t k = done; k < done + take; ++k) {
                    const double baseline =
                        y_ + kCellPadding + static_cast<double>(k - done) * lineHeight + ascent;
                    if (k < row.caption.size() && !row.caption[k].empty())
                        PlaceAt(row.caption[k], page_.left + kCellPadding, baseline, kTextSize,
                                FontWeight::kBold);
                    if (k < row.value.size() && !row.value[k].empty())
                        PlaceAt(row.value[k], page_.left + captionWidth + kCellPadding, baseline,
                                kTextSize, FontWeight::kNormal);
                }
                y_ += cellHeight;
                atTop_ = false;
                done += take;
                if (done < total) NewPage();
            }
        }
    }

    ReportLayout Finish(const std::string& title) {
        ReportLayout layout;
        layout.title = title;
        layout.width = page_.width;
        layout.height = page_.height;
        for (std::size_t i = 0; i < pages_.size(); ++i) {
            const std::string number = std::to_string(i + 1);
            const double width = Width(DecodeUtf8(number), kHeaderSize, FontWeight::kNormal);
            pages_[i].texts.push_back({page_.width - page_.right - width,
                                       page_.height - kPageNumberRise, kHeaderSize,
                                       FontWeight::kNormal, number, width});
        }
        layout.pages = std::move(pages_);
        return layout;
    }

    // `text` broken into lines no wider than `width`: at blanks, which the
    // break swallows; a word wider than a line at any character. Blanks
    // that lead a line (the catalogue's indents) and runs of blanks inside
    // it stay as they are. An empty text is one empty line.
    std::vector<std::string> Wrap(const std::string& text, double size, FontWeight weight,
                                  double width) const {
        const std::u32string chars = DecodeUtf8(DrawableText(text));
        std::vector<double> advance(chars.size());
        for (std::size_t i = 0; i < chars.size(); ++i)
            advance[i] = metrics_.Advance(chars[i], weight) * size / 1000;
        std::vector<std::string> lines;
        const auto emit = [&](std::size_t from, std::size_t to) {
            std::string line;
            for (std::size_t k = from; k < to; ++k) AppendUtf8(line, chars[k]);
            lines.push_back(std::move(line));
        };
        std::size_t start = 0;
        double x = 0;
        // The last place to break: the blanks from `blankFrom` to `resume`.
        std::size_t blankFrom = 0;
        std::size_t resume = 0;
        for (std::size_t i = 0; i < chars.size();) {
            if (chars[i] == U' ') {
                x += advance[i];
                ++i;
                continue;
            }
            if (i > start && chars[i - 1] == U' ') {
                std::size_t from = i;
                while (from > start && chars[from - 1] == U' ') --from;
                if (from > start) blankFrom = from, resume = i;
            }
            if (x + advance[i] > width && i > start) {
                if (resume > start) {
                    emit(start, blankFrom);
                    start = resume;
                } else {
                    emit(start, i);
                    start = i;
                }
                resume = blankFrom = start;
                x = 0;
                for (std::size_t k = start; k < i; ++k) x += advance[k];
                continue;  // the same character again, on the new line
            }
            x += advance[i];
            ++i;
        }
        emit(start, chars.size());
        return lines;
    }

  private:
    struct Row {
        std::vector<std::string> caption;
        std::vector<std::string> value;
    };

    Row MakeRow(const ReportRow& source) const {
        const double captionWidth = TextWidth() * kCaptionShare - 2 * kCellPadding;
        const double valueWidth = TextWidth() * (1 - kCaptionShare) - 2 * kCellPadding;
        Row row;
        row.caption = WrapLines(source.first, FontWeight::kBold, captionWidth);
        row.value = WrapLines(source.second, FontWeight::kNormal, valueWidth);
        return row;
    }

    // Each line of a text that may hold several (a value the unit sent with
    // a line feed in it) wrapped on its own.
    std::vector<std::string> WrapLines(const std::string& text, FontWeight weight,
                                       double width) const {
        std::vector<std::string> out;
        std::size_t from = 0;
        while (true) {
            const std::size_t end = text.find('\n', from);
            std::string part = text.substr(from, end == std::string::npos ? end : end - from);
            if (!part.empty() && part.back() == '\r') part.pop_back();
            for (auto& line : Wrap(part, kTextSize, weight, width)) out.push_back(std::move(line));
            if (end == std::string::npos) break;
            from = end + 1;
        }
        return out;
    }

    double Width(const std::u32string& chars, double size, FontWeight weight) const {
        double width = 0;
        for (const char32_t c : chars) width += metrics_.Advance(c, weight) * size / 1000;
        return width;
    }

    // A line whose top is at `top`.
    void Place(const std::string& line, double x, double top, double size, FontWeight weight) {
        PlaceAt(line, x, top + metrics_.Ascent(weight) * size / 1000, size, weight);
    }

    void PlaceAt(const std::string& line, double x, double baseline, double size,
                 FontWeight weight) {
        if (line.empty()) return;
        pages_.back().texts.push_back(
            {x, baseline, size, weight, line, Width(DecodeUtf8(line), size, weight)});
    }

    void NewPage() {
        pages_.emplace_back();
        y_ = page_.top;
        atTop_ = true;
    }

    double Bottom() const { return page_.height - page_.bottom; }

    const FontMetrics& metrics_;
    PageGeometry page_;
    std::vector<ReportPage> pages_;
    double y_ = 0;
    bool atTop_ = true;
};

}  // namespace

std::u32string DecodeUtf8(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) out += NextCodePoint(text, i);
    return out;
}

std::string DrawableText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        char32_t c = NextCodePoint(text, i);
        if (c < 0x20 || (c >= 0x7F && c < 0xA0)) c = U' ';
        if (c > 0xFFFF) c = kReplacement;
        AppendUtf8(out, c);
    }
    return out;
}

ReportLayout LayoutReport(const ReportDocument& doc, const FontMetrics& metrics,
                          const PageGeometry& page) {
    Flow flow(metrics, page);
    const double textLine = flow.LineHeight(kTextSize, FontWeight::kNormal);
    for (const std::string& line : doc.header)
        flow.Paragraph(line, kHeaderSize, FontWeight::kNormal);
    flow.Heading(doc.title, kTitleSize, flow.FirstRowHeight(doc.meta));
    flow.Table(doc.meta);
    if (!doc.job.empty()) {
        flow.Gap(kTextSize);
        flow.Table(doc.job);
    }
    flow.Heading(doc.identificationHeading, kSectionSize, flow.FirstRowHeight(doc.identification));
    flow.Table(doc.identification);
    flow.Heading(doc.faultsHeading, kSectionSize, textLine);
    flow.Paragraph(doc.faultsSummary, kTextSize, FontWeight::kNormal);
    for (const ReportFault& fault : doc.faults) {
        flow.Heading(fault.heading, kFaultSize, textLine);
        flow.Paragraph(fault.count, kTextSize, FontWeight::kNormal);
        if (!fault.note.empty()) flow.Paragraph(fault.note, kTextSize, FontWeight::kNormal);
        for (const std::string& line : fault.description)
            flow.Paragraph(line, kTextSize, FontWeight::kNormal);
    }
    flow.Heading(doc.clearsHeading, kSectionSize, textLine);
    if (doc.clears.empty()) flow.Paragraph(doc.noClears, kTextSize, FontWeight::kNormal);
    for (const std::string& clear : doc.clears)
        flow.Paragraph(clear, kTextSize, FontWeight::kNormal);
    return flow.Finish(doc.title);
}

}  // namespace vpdiag
