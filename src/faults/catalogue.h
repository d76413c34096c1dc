// The built-in fault catalogue: one fixed Russian description per fault code
// 0x50 ... 0x5E, kept line for line as the text area shows it. Trailing blanks,
// double blanks and empty lines are part of the text and must survive as is.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vpdiag {

// The lines of the entry for a fault code 0x50 ... 0x5E; empty for any other code.
const std::vector<std::string>& FaultCatalogue(std::uint8_t code);

// The entry's lines joined with '\n' (no trailing newline) — what the text area shows.
std::string FaultCatalogueText(std::uint8_t code);

}  // namespace vpdiag
