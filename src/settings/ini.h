// The text of the settings file, as Qt's QSettings writes its INI format, so
// that the Qt window, the command line and the Win32 window read and write one
// file: keys escaped (%XX, %UXXXX, '/' inside a group as '\'), values as
// QSettings escapes them (\n, \t, \", \\, \xN; quoted where they hold ; , = or
// begin or end with a blank; "@@" for a leading @; "@String(...)" for a text
// with a zero character), lists as "a, b, c". UTF-8 throughout.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vpdiag::ini {

// A key or a section name as the file holds it, and back. Letters, digits,
// '-', '.' and '_' stay; '/' becomes '\'; any other character is %XX (up to
// U+00FF) or %UXXXX (a UTF-16 unit).
std::string EscapeKey(std::string_view key);
std::string UnescapeKey(std::string_view text);

// What follows '=' for one text, and for a list of texts.
std::string EscapeText(std::string_view value);
std::string EscapeList(const std::vector<std::string>& items);

// A value as the file holds it (after '=', the comment cut off), unescaped:
// one text, or a list where it held a comma outside quotes; nullopt for a
// value that is no text (@Invalid(), @Variant(...)).
struct Value {
    std::vector<std::string> items;  // one item unless `list`
    bool list = false;
};
std::optional<Value> ParseValue(std::string_view text);

// The value part of a line "key=value ; comment": from after the '=' up to a
// ';' outside quotes.
std::string_view ValueText(std::string_view afterEquals);

// `text` as valid UTF-8: each byte that starts no valid sequence becomes
// U+FFFD, as Qt reads such a file.
std::string ValidUtf8(std::string_view text);

}  // namespace vpdiag::ini
