#include "reading/report_fonts.h"

#include <mutex>

#include "reading/haru_document.h"

namespace vpdiag {

namespace embedded {
extern const std::string_view kDejaVuSans;
extern const std::string_view kDejaVuSansBold;
}  // namespace embedded

std::string_view ReportFontData(FontWeight weight) {
    return weight == FontWeight::kBold ? embedded::kDejaVuSansBold : embedded::kDejaVuSans;
}

namespace {

// The widths as the PDF's own font dictionary gives them: libharu's reading
// of the same files. One document, asked under a lock (a libharu document
// is not to be used by two threads at once).
class HaruMetrics final : public FontMetrics {
  public:
    HaruMetrics() {
        for (const FontWeight weight : {FontWeight::kNormal, FontWeight::kBold}) {
            HPDF_Font font = doc_.Font(weight);
            fonts_[Index(weight)] = font;
            if (font) {
                ascent_[Index(weight)] = HPDF_Font_GetAscent(font);
                descent_[Index(weight)] = HPDF_Font_GetDescent(font);
            }
        }
    }

    double Advance(char32_t c, FontWeight weight) const override {
        HPDF_Font font = fonts_[Index(weight)];
        if (!font) return 600;  // cannot happen with the built-in files
        std::lock_guard lock(mutex_);
        return HPDF_Font_GetUnicodeWidth(font, static_cast<HPDF_UNICODE>(c > 0xFFFF ? 0xFFFD : c));
    }
    double Ascent(FontWeight weight) const override { return ascent_[Index(weight)]; }
    double Descent(FontWeight weight) const override { return descent_[Index(weight)]; }

  private:
    static int Index(FontWeight weight) { return weight == FontWeight::kBold ? 1 : 0; }

    mutable std::mutex mutex_;
    haru::Document doc_;
    HPDF_Font fonts_[2] = {nullptr, nullptr};
    // DejaVu Sans' own, should the files not load.
    double ascent_[2] = {928, 928};
    double descent_[2] = {-236, -236};
};

}  // namespace

const FontMetrics& ReportFontMetrics() {
    static const HaruMetrics metrics;
    return metrics;
}

}  // namespace vpdiag
