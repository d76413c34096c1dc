#include "reading/haru_document.h"

#include <hpdf_doc.h>
#include <hpdf_fontdef.h>
#include <hpdf_objects.h>
#include <hpdf_streams.h>

#include <cstdio>
#include <string>

#include "reading/report_fonts.h"

namespace vpdiag::haru {

namespace {

// libharu loads a TrueType font only from a file name, which on Windows is
// opened in the ANSI code page, and keeps the file open until the document
// is saved. The fonts are in the program instead, so they go through the
// steps HPDF_LoadTTFontFromFile takes, on a memory stream: its font
// definition read from the stream (which the definition then owns), a tag
// for the embedded subset, the definition registered with the document.
// Every function used is declared in libharu's installed headers. Returns
// the font's name for HPDF_GetFont, or null.
const char* LoadTrueType(HPDF_Doc doc, std::string_view file, const char* tag) {
    HPDF_Stream stream = HPDF_MemStream_New(doc->mmgr, 64 * 1024);
    if (!stream) return nullptr;
    if (HPDF_Stream_Write(stream, reinterpret_cast<const HPDF_BYTE*>(file.data()),
                          static_cast<HPDF_UINT>(file.size())) != HPDF_OK) {
        HPDF_Stream_Free(stream);
        return nullptr;
    }
    HPDF_FontDef def = HPDF_TTFontDef_Load(doc->mmgr, stream, HPDF_TRUE);  // frees it on failure
    if (!def) return nullptr;
    // The tag names the subset (TAG+Name): six capitals, as libharu's own.
    char name[7];
    std::snprintf(name, sizeof name, "%s", tag);
    HPDF_TTFontDef_SetTagName(def, name);
    if (HPDF_Doc_RegisterFontDef(doc, def) != HPDF_OK) return nullptr;  // freed there
    return def->base_font;
}

// libharu gives its UTF-8 fonts (character codes are the UTF-16 code units,
// Identity-H) a ToUnicode map that only says "<0000> <FFFF> 0" in a
// cidrange, which is not a mapping to text: poppler refuses it (and falls
// back on the embedded font's own cmap), other readers take every character
// for U+0000. The map the codes really have is the identity, written here
// as bfranges over the Basic Multilingual Plane (a range may not cross its
// last byte; the surrogates are left out, no code is ever one).
bool WriteIdentityToUnicode(HPDF_Font font) {
    HPDF_Dict cmap = static_cast<HPDF_Dict>(HPDF_Dict_GetItem(font, "ToUnicode", HPDF_OCLASS_DICT));
    if (!cmap || !cmap->stream) return false;
    std::string text =
        "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
        "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
        "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    std::string ranges;
    int inBlock = 0;
    const auto close = [&] {
        if (inBlock == 0) return;
        text += std::to_string(inBlock) + " beginbfrange\n" + ranges + "endbfrange\n";
        ranges.clear();
        inBlock = 0;
    };
    for (unsigned high = 0; high <= 0xFF; ++high) {
        if (high >= 0xD8 && high <= 0xDF) continue;
        char row[40];
        std::snprintf(row, sizeof row, "<%02X00> <%02XFF> <%02X00>\n", high, high, high);
        ranges += row;
        if (++inBlock == 100) close();
    }
    close();
    text += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    // What libharu wrote into the stream's dictionary describes its own
    // CMap, not this one.
    for (const char* key : {"CMapName", "CIDSystemInfo", "WMode"})
        HPDF_Dict_RemoveElement(cmap, key);  // not there: nothing to do
    HPDF_MemStream_FreeData(cmap->stream);
    return HPDF_Stream_WriteStr(cmap->stream, text.c_str()) == HPDF_OK;
}

}  // namespace

Document::Document() : doc_(HPDF_New(&Document::OnError, this)) {
    if (!doc_) return;
    HPDF_SetCompressionMode(doc_, HPDF_COMP_ALL);
    HPDF_UseUTFEncodings(doc_);
    // The document's own strings (its title) are UTF-8 as well.
    HPDF_SetCurrentEncoder(doc_, "UTF-8");
}

Document::~Document() {
    if (doc_) HPDF_Free(doc_);
}

void Document::OnError(HPDF_STATUS error, HPDF_STATUS, void* self) {
    auto* doc = static_cast<Document*>(self);
    if (doc->error_ == 0) doc->error_ = error;
}

HPDF_Font Document::Font(FontWeight weight) {
    const int index = weight == FontWeight::kBold ? 1 : 0;
    if (fonts_[index] || !doc_) return fonts_[index];
    const char* name = LoadTrueType(doc_, ReportFontData(weight), index == 1 ? "VPDIAB" : "VPDIAA");
    if (!name) {
        if (error_ == 0)
            error_ = HPDF_GetError(doc_) ? HPDF_GetError(doc_) : HPDF_INVALID_FONTDEF_DATA;
        return nullptr;
    }
    HPDF_Font font = HPDF_GetFont(doc_, name, "UTF-8");
    if (!font || !WriteIdentityToUnicode(font)) {
        if (error_ == 0) error_ = HPDF_INVALID_FONT;
        return nullptr;
    }
    fonts_[index] = font;
    return font;
}

}  // namespace vpdiag::haru
