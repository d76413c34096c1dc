/*
 * Draws laid-out report pages through GDI. PrintReportGdi works out scale and origin from the
 * printer, opens a print job and calls DrawReportPageGdi once per page; that function can also
 * draw on another DC by itself. Positions arrive in points and are rounded to device units only
 * when drawn. Pens and fonts live for one page and are deleted after the DC has let go of them.
 */
#include "reading/report_gdi.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include "reading/report_fonts.h"

namespace vpdiag {

namespace {

// The built-in fonts as this process' private fonts, once: GDI then finds
// "DejaVu Sans" by name whatever the system has installed.
void InstallReportFonts() {
    // The static's initialiser runs once, even with several threads, so drawing each page may call
    // this without loading the fonts again.
    static const bool installed = [] {
        for (const FontWeight weight : {FontWeight::kNormal, FontWeight::kBold}) {
            const std::string_view data = ReportFontData(weight);
            DWORD count = 0;
            ::AddFontMemResourceEx(const_cast<char*>(data.data()), static_cast<DWORD>(data.size()),
                                   nullptr, &count);
        }
        return true;
    }();
    (void)installed;
}

std::wstring Wide(const std::string& utf8) {
    // MultiByteToWideChar treats a length of zero as an error, so empty text is answered here.
    if (utf8.empty()) return {};
    // The first call only measures. As the length is passed explicitly, no terminating zero is
    // counted.
    const int n =
        ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    // A failed conversion leaves n at 0 and gives an empty string.
    std::wstring w(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0)
        ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), w.data(), n);
    return w;
}

std::string ErrorText(DWORD error) {
    // FormatMessageW allocates this buffer itself, hence the LocalFree below.
    wchar_t* text = nullptr;
    const DWORD n = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string out;
    if (n > 0 && text) {
        int length = static_cast<int>(n);
        // The system's messages end in a full stop and a line break; trimmed, they fit inside a
        // longer sentence.
        while (length > 0 && (text[length - 1] == L'\r' || text[length - 1] == L'\n' ||
                              text[length - 1] == L'.' || text[length - 1] == L' '))
            --length;
        const int m = ::WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
        out.resize(static_cast<std::size_t>(m > 0 ? m : 0));
        if (m > 0) ::WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), m, nullptr, nullptr);
    }
    if (text) ::LocalFree(text);
    // Covers an error number the system has no text for, so a failure never returns the empty
    // string that means success.
    if (out.empty()) out = "error " + std::to_string(error);
    return out;
}

// The fonts one page needs, made once per size and weight.
class Fonts {
  public:
    explicit Fonts(double unitsPerPoint) : unitsPerPoint_(unitsPerPoint) {}
    // The fonts must no longer be selected into a DC at this point; DrawReportPageGdi restores its
    // DC before its Fonts object goes out of scope.
    ~Fonts() {
        for (auto& [key, font] : fonts_) ::DeleteObject(font);
    }
    Fonts(const Fonts&) = delete;
    Fonts& operator=(const Fonts&) = delete;

    // At 600 dpi a point is 8.33 units, so size 10 gives height -83. The lower limit of 1 matters
    // because GDI takes height 0 as a request for its default size.
    HFONT Get(double size, FontWeight weight) {
        // A negative height is the em, as the font size is.
        const int height = -std::max(1, static_cast<int>(std::lround(size * unitsPerPoint_)));
        // Keyed by the rounded height, so sizes that round alike share one font.
        const std::pair key{height, weight};
        if (auto it = fonts_.find(key); it != fonts_.end()) return it->second;
        LOGFONTW font{};
        font.lfHeight = height;
        font.lfWeight = weight == FontWeight::kBold ? FW_BOLD : FW_NORMAL;
        font.lfCharSet = DEFAULT_CHARSET;
        font.lfOutPrecision = OUT_TT_ONLY_PRECIS;
        font.lfQuality = PROOF_QUALITY;
        const std::wstring family = Wide(kReportFontFamily);
        // Copies no terminating zero; the zeroed structure supplies it, which is why one place is
        // kept free.
        family.copy(font.lfFaceName, LF_FACESIZE - 1);
        HFONT made = ::CreateFontIndirectW(&font);
        fonts_.emplace(key, made);
        return made;
    }

  private:
    double unitsPerPoint_;
    std::map<std::pair<int, FontWeight>, HFONT> fonts_;
};

}  // namespace

// Draws frames, then rules, then text. The caller's DC gets its pen, brush, font and text settings
// back at the end.
void DrawReportPageGdi(HDC dc, const ReportPage& page, double unitsPerPoint, POINT origin) {
    InstallReportFonts();
    const auto x = [&](double points) {
        return static_cast<int>(std::lround(points * unitsPerPoint)) + origin.x;
    };
    const auto y = [&](double points) {
        return static_cast<int>(std::lround(points * unitsPerPoint)) + origin.y;
    };
    const int saved = ::SaveDC(dc);
    ::SelectObject(dc, ::GetStockObject(NULL_BRUSH));
    // One pen per device width, reused for frames and rules alike.
    std::map<int, HPEN> pens;
    const auto pen = [&](double width) {
        // Thin lines are kept at one unit or more.
        const int w = std::max(1, static_cast<int>(std::lround(width * unitsPerPoint)));
        auto it = pens.find(w);
        if (it == pens.end()) it = pens.emplace(w, ::CreatePen(PS_SOLID, w, RGB(0, 0, 0))).first;
        return it->second;
    };
    // Rectangle leaves out its right and bottom edges, so one unit is added to put those lines on
    // the cell's true border.
    for (const CellFrame& cell : page.cells) {
        ::SelectObject(dc, pen(cell.lineWidth));
        ::Rectangle(dc, x(cell.x), y(cell.y), x(cell.x + cell.width) + 1,
                    y(cell.y + cell.height) + 1);
    }
    for (const Rule& rule : page.rules) {
        ::SelectObject(dc, pen(rule.width));
        ::MoveToEx(dc, x(rule.x1), y(rule.y1), nullptr);
        ::LineTo(dc, x(rule.x2), y(rule.y2));
    }

    ::SetTextAlign(dc, TA_BASELINE | TA_LEFT | TA_NOUPDATECP);
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, RGB(0, 0, 0));
    Fonts fonts(unitsPerPoint);
    const FontMetrics& metrics = ReportFontMetrics();
    for (const TextRun& run : page.texts) {
        const std::wstring text = Wide(run.text);
        if (text.empty()) continue;
        ::SelectObject(dc, fonts.Get(run.size, run.weight));
        // Each character's cell as the layout measured it (the text is in
        // the Basic Multilingual Plane: one UTF-16 unit a character), so the
        // line is exactly as long here as in the PDF.
        std::vector<INT> cells(text.size());
        // The exact, unrounded position within the run, in device units; placed is the rounded
        // position reached so far.
        double pen = 0;
        int placed = 0;
        for (std::size_t i = 0; i < text.size(); ++i) {
            pen += metrics.Advance(static_cast<char32_t>(text[i]), run.weight) * run.size / 1000 *
                   unitsPerPoint;
            // Rounding the running total keeps errors from adding up. Three advances of 6.36 units
            // end at 6, 13 and 19, giving cells 6, 7 and 6; rounding each alone would give 18 in
            // total.
            const int next = static_cast<int>(std::lround(pen));
            cells[i] = next - placed;
            placed = next;
        }
        ::ExtTextOutW(dc, x(run.x), y(run.baseline), 0, nullptr, text.c_str(),
                      static_cast<UINT>(text.size()), cells.data());
    }
    ::RestoreDC(dc, saved);
    // Only now, after RestoreDC has put the old pen back, is none of these selected and each can
    // be deleted.
    for (auto& [width, p] : pens) ::DeleteObject(p);
}

std::string PrintReportGdi(HDC printerDc, const ReportLayout& layout, const std::wstring& docName) {
    // Device units per point, and the scale that fits the pages on a paper
    // smaller than A4.
    const double perPointX = ::GetDeviceCaps(printerDc, LOGPIXELSX) / 72.0;
    const double perPointY = ::GetDeviceCaps(printerDc, LOGPIXELSY) / 72.0;
    const int paperWidth = ::GetDeviceCaps(printerDc, PHYSICALWIDTH);
    const int paperHeight = ::GetDeviceCaps(printerDc, PHYSICALHEIGHT);
    // Starting from 1, the scale can shrink pages but not enlarge them. A layout 600 points wide
    // needs 5000 units at 600 dpi, so paper 4000 units wide gives 0.8 unless the height demands
    // less.
    double fit = 1;
    if (paperWidth > 0 && paperHeight > 0 && layout.width > 0 && layout.height > 0)
        fit = std::min({1.0, paperWidth / (layout.width * perPointX),
                        paperHeight / (layout.height * perPointY)});
    // The DC's origin is the printable area's corner, not the paper's.
    const POINT origin{-::GetDeviceCaps(printerDc, PHYSICALOFFSETX),
                       -::GetDeviceCaps(printerDc, PHYSICALOFFSETY)};

    DOCINFOW info{};
    info.cbSize = sizeof info;
    info.lpszDocName = docName.c_str();
    // No document has begun if this fails, so there is nothing to abort.
    if (::StartDocW(printerDc, &info) <= 0) return ErrorText(::GetLastError());
    const auto fail = [printerDc] {
        // Read before AbortDoc, which may overwrite the thread's last error.
        const DWORD error = ::GetLastError();
        ::AbortDoc(printerDc);
        return ErrorText(error);
    };
    for (const ReportPage& page : layout.pages) {
        if (::StartPage(printerDc) <= 0) return fail();
        // The smaller resolution serves both axes, so the page keeps its proportions and still
        // fits on a printer whose two resolutions differ.
        DrawReportPageGdi(printerDc, page, std::min(perPointX, perPointY) * fit, origin);
        if (::EndPage(printerDc) <= 0) return fail();
    }
    if (::EndDoc(printerDc) <= 0) return fail();
    return {};
}

}  // namespace vpdiag
