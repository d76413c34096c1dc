// The built-in fault catalogue: one description per fault code 0x50 ... 0x5E
// in each language, kept line for line as the text area shows it. Trailing
// blanks, double blanks and empty lines are part of the text and survive as is.
// The texts live in data/catalogue/*.txt and are compiled in.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vpdiag {

enum class CatalogueLanguage {
    kAsSpecified,  // the original Russian text, byte for byte
    kEnglish,
    kRussian,  // the original with its slips of spelling and typing mended
};

// The lines of the entry for a fault code 0x50 ... 0x5E; empty for any other code.
// Safe to call from any thread: the texts are parsed once, on first use.
const std::vector<std::string>& FaultCatalogue(
    std::uint8_t code, CatalogueLanguage lang = CatalogueLanguage::kAsSpecified);

// The entry's lines joined with '\n' (no trailing newline) — what the text area shows.
// It lives as long as the program.
const std::string& FaultCatalogueText(std::uint8_t code,
                                      CatalogueLanguage lang = CatalogueLanguage::kAsSpecified);

// Parses one catalogue file, in the format described at the top of each file in
// data/catalogue/: the lines of the entries for 0x50 ... 0x5E, in that order
// (empty where the file has no entry). What the functions above are built on.
std::vector<std::vector<std::string>> ParseFaultCatalogue(std::string_view file);

}  // namespace vpdiag
