// A libharu document with the report's fonts in it: what the PDF writer and
// the font metrics share. Private to vpdiag_report_files.
#pragma once

#include <hpdf.h>

#include "reading/report_layout.h"

namespace vpdiag::haru {

// One libharu document; libharu's errors are kept (the first one counts),
// never thrown through its C code.
class Document {
  public:
    Document();
    ~Document();
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    HPDF_Doc Get() const { return doc_; }
    // The font of `weight`, loaded on first use from the built-in TrueType
    // file and embedded (the glyphs the document uses), its text taken as
    // UTF-8. Null on an error.
    HPDF_Font Font(FontWeight weight);
    // libharu's error number; 0 while none happened.
    unsigned long Error() const { return error_ ? error_ : doc_ ? 0 : HPDF_FAILD_TO_ALLOC_MEM; }

  private:
    static void OnError(HPDF_STATUS error, HPDF_STATUS detail, void* self);

    HPDF_Doc doc_ = nullptr;
    HPDF_Font fonts_[2] = {nullptr, nullptr};
    unsigned long error_ = 0;
};

}  // namespace vpdiag::haru
