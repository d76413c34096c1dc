/*
 * Turns a finished layout into PDF bytes by replaying its frames, rules and text runs page by page
 * through libharu, without measuring or wrapping anything again. Both fonts are fetched before the
 * first page, since the text runs pick from them. The results of the drawing calls are not looked
 * at one by one; the document's error is checked once after the last page, before saving to
 * memory.
 */
#include "reading/report_pdf.h"

#include "reading/haru_document.h"

namespace vpdiag {

std::string RenderPdf(const ReportLayout& layout, unsigned long* error) {
    // Zero becomes HPDF_INVALID_DOCUMENT, so an empty result never comes with error number 0. On
    // success `*error` is not written.
    const auto fail = [error](unsigned long number) {
        if (error) *error = number ? number : HPDF_INVALID_DOCUMENT;
        return std::string();
    };
    haru::Document doc;
    HPDF_Doc pdf = doc.Get();
    HPDF_Font fonts[2] = {doc.Font(FontWeight::kNormal), doc.Font(FontWeight::kBold)};
    if (!fonts[0] || !fonts[1]) return fail(doc.Error());
    HPDF_SetInfoAttr(pdf, HPDF_INFO_TITLE, layout.title.c_str());
    HPDF_SetInfoAttr(pdf, HPDF_INFO_CREATOR, "vpdiag");

    // The layout's y runs down from the top; the PDF's up from the bottom.
    const auto y = [&layout](double top) { return static_cast<HPDF_REAL>(layout.height - top); };
    for (const ReportPage& source : layout.pages) {
        HPDF_Page page = HPDF_AddPage(pdf);
        if (!page) return fail(doc.Error());
        HPDF_Page_SetWidth(page, static_cast<HPDF_REAL>(layout.width));
        HPDF_Page_SetHeight(page, static_cast<HPDF_REAL>(layout.height));
        for (const CellFrame& cell : source.cells) {
            HPDF_Page_SetLineWidth(page, static_cast<HPDF_REAL>(cell.lineWidth));
            // PDF rectangles start at the lower left corner, so the cell's bottom edge is flipped:
            // on a page 841.89 high, y 100 and height 20 give 721.89.
            HPDF_Page_Rectangle(page, static_cast<HPDF_REAL>(cell.x), y(cell.y + cell.height),
                                static_cast<HPDF_REAL>(cell.width),
                                static_cast<HPDF_REAL>(cell.height));
            HPDF_Page_Stroke(page);
        }
        for (const Rule& rule : source.rules) {
            HPDF_Page_SetLineWidth(page, static_cast<HPDF_REAL>(rule.width));
            HPDF_Page_MoveTo(page, static_cast<HPDF_REAL>(rule.x1), y(rule.y1));
            HPDF_Page_LineTo(page, static_cast<HPDF_REAL>(rule.x2), y(rule.y2));
            HPDF_Page_Stroke(page);
        }
        // Frames and rules come first because PDF allows no path drawing inside a text object.
        HPDF_Page_BeginText(page);
        for (const TextRun& run : source.texts) {
            if (run.text.empty()) continue;
            HPDF_Page_SetFontAndSize(page, fonts[run.weight == FontWeight::kBold ? 1 : 0],
                                     static_cast<HPDF_REAL>(run.size));
            HPDF_Page_TextOut(page, static_cast<HPDF_REAL>(run.x), y(run.baseline),
                              run.text.c_str());
        }
        HPDF_Page_EndText(page);
    }
    if (doc.Error() != 0) return fail(doc.Error());

    if (HPDF_SaveToStream(pdf) != HPDF_OK) return fail(doc.Error());
    std::string bytes(HPDF_GetStreamSize(pdf), '\0');
    HPDF_UINT32 size = static_cast<HPDF_UINT32>(bytes.size());
    // `size` goes in as the buffer's capacity and comes back as the bytes read; reaching the
    // stream's end is not a failure.
    if (HPDF_ReadFromStream(pdf, reinterpret_cast<HPDF_BYTE*>(bytes.data()), &size) != HPDF_OK &&
        HPDF_GetError(pdf) != HPDF_STREAM_EOF)
        return fail(doc.Error());
    bytes.resize(size);
    if (bytes.empty()) return fail(doc.Error());
    return bytes;
}

}  // namespace vpdiag
