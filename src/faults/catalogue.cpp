// Parses the compiled-in catalogue files. Their format, documented at the top
// of each file for translators:
//   - lines before the first entry are comments;
//   - "[XX]" alone on a line (two hex digits) starts the entry for code 0xXX;
//   - every following line up to the next entry is one line of the text, as is;
//   - one empty line at the end of an entry only separates it from the next;
//   - a line starting with '\' loses that '\' (so "\[50]" is text, not an entry);
//   - a '\r' before a line end is dropped, so a Windows editor does no harm.
#include "faults/catalogue.h"

#include <array>
#include <cstddef>
#include <iterator>
#include <string_view>

namespace vpdiag {

namespace embedded {
// Generated at build time from data/catalogue/*.txt (cmake/embed.cmake).
extern const std::string_view kCatalogueAsSpecified;
extern const std::string_view kCatalogueEnglish;
extern const std::string_view kCatalogueRussian;
}  // namespace embedded

namespace {

constexpr std::uint8_t kFirstCode = 0x50;
constexpr std::uint8_t kLastCode = 0x5E;
constexpr std::size_t kEntryCount = kLastCode - kFirstCode + 1;
constexpr std::size_t kLanguageCount = 3;

using Entry = std::vector<std::string>;
using Entries = std::array<Entry, kEntryCount>;

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The code of an entry header "[XX]", or -1 for a text line.
int HeaderCode(std::string_view line) {
    if (line.size() != 4 || line[0] != '[' || line[3] != ']') return -1;
    const int high = HexDigit(line[1]);
    const int low = HexDigit(line[2]);
    if (high < 0 || low < 0) return -1;
    return high * 16 + low;
}

void DropSeparator(Entry* entry) {
    if (entry != nullptr && !entry->empty() && entry->back().empty()) entry->pop_back();
}

Entries ParseEntries(std::string_view file) {
    Entries entries;
    // Lines of a header for a code outside the table have nowhere to go.
    Entry ignored;
    Entry* current = nullptr;
    while (!file.empty()) {
        const std::size_t end = file.find('\n');
        std::string_view line = file.substr(0, end);
        file = end == std::string_view::npos ? std::string_view() : file.substr(end + 1);
        if (line.ends_with('\r')) line.remove_suffix(1);

        const int code = HeaderCode(line);
        if (code >= 0) {
            DropSeparator(current);
            current =
                code >= kFirstCode && code <= kLastCode ? &entries[code - kFirstCode] : &ignored;
            current->clear();
            continue;
        }
        if (current == nullptr) continue;  // a comment before the first entry
        if (line.starts_with('\\')) line.remove_prefix(1);
        current->emplace_back(line);
    }
    DropSeparator(current);
    return entries;
}

std::string Join(const Entry& lines) {
    std::size_t size = lines.size();
    for (const std::string& line : lines) size += line.size();
    std::string text;
    text.reserve(size);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i != 0) text += '\n';
        text += lines[i];
    }
    return text;
}

// One language: each entry's lines, and its text joined once, so that showing
// an entry costs no work on the link thread.
struct Language {
    explicit Language(std::string_view file) : lines(ParseEntries(file)) {
        for (std::size_t i = 0; i < kEntryCount; ++i) texts[i] = Join(lines[i]);
    }
    Entries lines;
    std::array<std::string, kEntryCount> texts;
};

const Language& Catalogue(CatalogueLanguage lang) {
    // One static, so all three texts are parsed together, once, under the
    // compiler's thread-safe initialisation of function statics.
    static const std::array<Language, kLanguageCount> catalogues = {
        Language(embedded::kCatalogueAsSpecified),
        Language(embedded::kCatalogueEnglish),
        Language(embedded::kCatalogueRussian),
    };
    switch (lang) {
        case CatalogueLanguage::kEnglish:
            return catalogues[1];
        case CatalogueLanguage::kRussian:
            return catalogues[2];
        case CatalogueLanguage::kAsSpecified:
            break;
    }
    return catalogues[0];
}

}  // namespace

std::vector<std::vector<std::string>> ParseFaultCatalogue(std::string_view file) {
    Entries entries = ParseEntries(file);
    return {std::make_move_iterator(entries.begin()), std::make_move_iterator(entries.end())};
}

const std::vector<std::string>& FaultCatalogue(std::uint8_t code, CatalogueLanguage lang) {
    static const Entry kNone;
    if (code < kFirstCode || code > kLastCode) return kNone;
    return Catalogue(lang).lines[code - kFirstCode];
}

const std::string& FaultCatalogueText(std::uint8_t code, CatalogueLanguage lang) {
    static const std::string kNone;
    if (code < kFirstCode || code > kLastCode) return kNone;
    return Catalogue(lang).texts[code - kFirstCode];
}

}  // namespace vpdiag
