/*
 * Translates keys and values between UTF-8 text and the escaped form QSettings uses in its INI
 * files. Writing goes through EscapeKey, EscapeText and EscapeList: a value first gets its @
 * marking, then its escapes, then quotes where it needs them. Reading runs the other way:
 * ValueText cuts a comment off what follows the equals sign, ParseValue resolves quotes, escapes
 * and commas into items, and the @ marking is undone last. Both directions work on UTF-16 units in
 * between, because the escapes are defined on those. Malformed UTF-8 becomes U+FFFD and does not
 * stop the work.
 */
#include "settings/ini.h"

#include <cstdint>

namespace vpdiag::ini {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// One code point from UTF-8 at `i` (moved past it); a byte that starts no
// valid sequence is U+FFFD and one byte long.
char32_t NextCodePoint(std::string_view s, std::size_t& i) {
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(s[at]); };
    const unsigned char b = byte(i);
    if (b < 0x80) {
        ++i;
        return b;
    }
    int length = 0;
    char32_t cp = 0;
    // The smallest code point that needs this length. A smaller result is an overlong form and is
    // refused: C0 80 would decode to 0, below 0x80.
    char32_t least = 0;
    if ((b & 0xE0) == 0xC0) {
        length = 2, cp = b & 0x1F, least = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
        length = 3, cp = b & 0x0F, least = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
        length = 4, cp = b & 0x07, least = 0x10000;
    } else {
        ++i;
        return kReplacement;
    }
    // A sequence cut off by the end of the text. As with the other failures, one byte is consumed,
    // so the bytes after it are tried afresh as possible starts.
    if (i + length > s.size()) {
        ++i;
        return kReplacement;
    }
    for (int k = 1; k < length; ++k) {
        const unsigned char c = byte(i + k);
        if ((c & 0xC0) != 0x80) {
            ++i;
            return kReplacement;
        }
        cp = (cp << 6) | (c & 0x3F);
    }
    // Besides overlong forms, this refuses values past the end of Unicode and encoded surrogates,
    // so a caller never gets a code point that AppendUtf8 could not write as valid UTF-8.
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return kReplacement;
    }
    i += length;
    return cp;
}

// Expects a code point that is no surrogate and at most U+10FFFF; it does not check. Six bits go
// into each trailing byte: U+20AC becomes E2 82 AC.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// QSettings escapes by UTF-16 unit: a character beyond U+FFFF is two.
std::u16string ToUtf16(std::string_view s) {
    std::u16string out;
    for (std::size_t i = 0; i < s.size();) {
        const char32_t cp = NextCodePoint(s, i);
        if (cp >= 0x10000) {
            // The offset above 0x10000 has 20 bits, ten for each half: U+1F600 has the offset
            // 0xF600 and becomes D83D DE00.
            out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

// A surrogate without its partner (an escape can make one) is U+FFFD.
std::string FromUtf16(std::u16string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char16_t u = s[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 &&
            s[i + 1] <= 0xDFFF) {
            AppendUtf8(out, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (s[i + 1] - 0xDC00));
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            AppendUtf8(out, kReplacement);
        } else {
            AppendUtf8(out, u);
        }
    }
    return out;
}

const char kUpperHex[] = "0123456789ABCDEF";

bool IsHexDigit(char32_t c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
int OctValue(char c) { return c >= '0' && c <= '7' ? c - '0' : -1; }

// Digits are put in front, lowest first: 31 gives f, then 1f. The loop runs once even for 0, which
// gives "0".
std::string LowerHex(unsigned value) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    do {
        out.insert(out.begin(), digits[value % 16]);
        value /= 16;
    } while (value);
    return out;
}

// What QSettings makes of a text before escaping it: a leading @ doubled
// (the file marks its own types with one), a text holding U+0000 wrapped as
// @String(...).
std::string TextForFile(std::string_view value) {
    // The wrapping is tested first and its content is not doubled, since TextFromFile returns what
    // stands between the parentheses unchanged.
    if (value.find('\0') != std::string_view::npos) return "@String(" + std::string(value) + ")";
    if (!value.empty() && value.front() == '@') return "@" + std::string(value);
    return std::string(value);
}

void AppendEscaped(std::string_view text, std::string& out) {
    // `out` may already hold earlier list items; the quotes must enclose this text alone.
    const std::size_t start = out.size();
    bool quote = false;
    bool escapeHexDigit = false;  // after \xN or \0 a hex digit would join the escape
    const std::u16string units = ToUtf16(text);
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char16_t c = units[i];
        if (c == ';' || c == ',' || c == '=') quote = true;
        // The reader takes as many hex digits as follow \x. U+0001 before "2" is therefore written
        // \x1\x32, as \x12 would read back as one character. The flag stays set here, because the
        // digit just escaped is open to the same joining.
        if (escapeHexDigit && IsHexDigit(c)) {
            out += "\\x" + LowerHex(c);
            continue;
        }
        escapeHexDigit = false;
        switch (c) {
            case 0:
                out += "\\0";
                escapeHexDigit = true;
                break;
            case '\a':
                out += "\\a";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\v':
                out += "\\v";
                break;
            case '"':
            case '\\':
                out += '\\';
                out += static_cast<char>(c);
                break;
            default:
                if (c <= 0x1F) {
                    out += "\\x" + LowerHex(c);
                    escapeHexDigit = true;
                } else if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size()) {
                    // Both halves go to FromUtf16 together; converted singly, each would turn into
                    // U+FFFD.
                    out += FromUtf16(units.substr(i, 2));
                    ++i;
                } else {
                    out += FromUtf16(units.substr(i, 1));
                }
        }
    }
    // Unquoted, a semicolon would start a comment, a comma would split the value into a list, and
    // blanks at the ends would be trimmed on reading.
    if (quote || (out.size() > start && (out[start] == ' ' || out.back() == ' '))) {
        out.insert(start, 1, '"');
        out += '"';
    }
}

bool StartsWith(std::string_view s, std::string_view head) {
    return s.size() >= head.size() && s.substr(0, head.size()) == head;
}

// The file's own types: @String(...), @ByteArray(...), @@ for a leading @;
// nullopt for what is no text.
std::optional<std::string> TextFromFile(std::string s) {
    // The closing parenthesis is checked first, so the lengths below cannot run negative:
    // "@String(ab)" has 11 characters, and 11 - 9 leaves the 2 of "ab". Text that lacks it stays
    // as it is.
    if (StartsWith(s, "@") && !s.empty() && s.back() == ')') {
        if (StartsWith(s, "@String(")) return s.substr(8, s.size() - 9);
        if (StartsWith(s, "@ByteArray(")) {
            // Bytes, each escaped or written as one character up to U+00FF.
            std::string bytes;
            const std::u16string units = ToUtf16(std::string_view(s).substr(11, s.size() - 12));
            for (char16_t u : units) bytes += static_cast<char>(u & 0xFF);
            return ValidUtf8(bytes);
        }
        for (const char* type :
             {"@Variant(", "@DateTime(", "@Rect(", "@Size(", "@Point(", "@Invalid("}) {
            if (StartsWith(s, type)) return std::nullopt;
        }
    }
    // Drops one @ of the two: the text "@x" is stored as "@@x" and comes back as "@x".
    if (StartsWith(s, "@@")) return s.substr(1);
    return s;
}

void ChopTrailingBlanks(std::u16string& s, std::size_t limit) {
    while (s.size() > limit && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
}

}  // namespace

// Decodes and encodes again, so valid text comes out unchanged and each byte that starts no valid
// sequence becomes U+FFFD. The result can be longer than the reserved size, as U+FFFD takes three
// bytes.
std::string ValidUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) AppendUtf8(out, NextCodePoint(text, i));
    return out;
}

// The slash that separates groups becomes a backslash, so a backslash in the key itself must be
// written %5C. Units up to U+00FF take two digits and higher ones %U with four: U+00E9 gives %E9,
// U+20AC gives %U20AC. A character beyond U+FFFF gives two such escapes, which UnescapeKey joins
// again.
std::string EscapeKey(std::string_view key) {
    std::string out;
    for (char16_t c : ToUtf16(key)) {
        if (c == '/') {
            out += '\\';
        } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                   c == '_' || c == '-' || c == '.') {
            out += static_cast<char>(c);
        } else if (c <= 0xFF) {
            out += '%';
            out += kUpperHex[c / 16];
            out += kUpperHex[c % 16];
        } else {
            out += "%U";
            for (int shift = 12; shift >= 0; shift -= 4) out += kUpperHex[(c >> shift) & 0xF];
        }
    }
    return out;
}

std::string UnescapeKey(std::string_view text) {
    // Bytes other than escapes are read one character each (Latin-1), as
    // QSettings reads them.
    std::u16string out;
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (c == '\\') {
            out += u'/';
            ++i;
            continue;
        }
        // A percent sign at the very end has nothing to escape and stands for itself; the test
        // also keeps text[first] below within the text.
        if (c != '%' || i + 1 == text.size()) {
            out += static_cast<char16_t>(static_cast<unsigned char>(c));
            ++i;
            continue;
        }
        std::size_t first = i + 1;
        std::size_t digits = 2;
        if (text[first] == 'U') {
            ++first;
            digits = 4;
        }
        unsigned value = 0;
        bool ok = first + digits <= text.size();
        for (std::size_t k = 0; ok && k < digits; ++k) {
            const int h = HexValue(text[first + k]);
            ok = h >= 0;
            // A bad digit adds a meaningless value here, but `ok` is then false and `value` is not
            // used.
            value = value * 16 + static_cast<unsigned>(h);
        }
        // A malformed escape is kept as text: the percent sign alone is consumed, and what follows
        // is read as ordinary characters.
        if (!ok) {
            out += u'%';
            ++i;
            continue;
        }
        out += static_cast<char16_t>(value);
        i = first + digits;
    }
    return FromUtf16(out);
}

std::string EscapeText(std::string_view value) {
    std::string out;
    AppendEscaped(TextForFile(value), out);
    return out;
}

std::string EscapeList(const std::vector<std::string>& items) {
    // An empty list and a list of one empty text must differ: QSettings
    // writes the first as "no value".
    if (items.empty()) return "@Invalid()";
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i) out += ", ";
        AppendEscaped(TextForFile(items[i]), out);
    }
    return out;
}

// Returns a view into the caller's text, which must outlive it. A semicolon ends the value outside
// quotes: a;b gives a, while "a;b" in quotes stays whole. Quotes and escapes are left in place for
// ParseValue.
std::string_view ValueText(std::string_view afterEquals) {
    bool quoted = false;
    for (std::size_t i = 0; i < afterEquals.size(); ++i) {
        const char c = afterEquals[i];
        if (c == '\\') {
            // Skips the escaped character, so \" does not open or close a quoted part.
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == ';' && !quoted) {
            return afterEquals.substr(0, i);
        }
    }
    return afterEquals;
}

// Splits at commas outside quotes and gives at least one item: empty input is one empty text.
// `list` is set by such a comma, so a list written with a single item reads back as a plain text.
// One item of a type that is no text makes the whole result nullopt, as does the "@Invalid()" of
// an empty list.
std::optional<Value> ParseValue(std::string_view s) {
    std::vector<std::u16string> items;
    std::u16string current;
    bool list = false;
    bool inQuotes = false;
    bool currentQuoted = false;
    std::size_t i = 0;
    // Trailing blanks are trimmed no further back than this length of `current`, which protects
    // blanks that came from an escape.
    std::size_t chopLimit = 0;
    const auto skipBlanks = [&] {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
        chopLimit = current.size();
    };
    skipBlanks();
    while (i < s.size()) {
        const char c = s[i];
        if (c == '\\') {
            ++i;
            // A lone backslash at the end escapes nothing and is dropped.
            if (i >= s.size()) break;
            const char e = s[i++];
            static const char kNamed[][2] = {{'a', '\a'}, {'b', '\b'},  {'f', '\f'}, {'n', '\n'},
                                             {'r', '\r'}, {'t', '\t'},  {'v', '\v'}, {'"', '"'},
                                             {'?', '?'},  {'\'', '\''}, {'\\', '\\'}};
            bool named = false;
            for (const auto& n : kNamed) {
                if (e == n[0]) {
                    current += static_cast<char16_t>(n[1]);
                    named = true;
                    break;
                }
            }
            if (!named) {
                if (e == 'x') {
                    // Hex digits, as many as follow, make one UTF-16 unit.
                    if (i < s.size() && HexValue(s[i]) >= 0) {
                        char16_t unit = 0;
                        // The cast keeps the low 16 bits, so with too many digits the last four
                        // count: \x12345 gives 0x2345.
                        while (i < s.size() && HexValue(s[i]) >= 0)
                            unit = static_cast<char16_t>(unit * 16 + HexValue(s[i++]));
                        current += unit;
                    }
                } else if (OctValue(e) >= 0) {
                    // `e` is already the first octal digit: \101 runs 1, 8, 65 and gives "A". The
                    // \0 that AppendEscaped writes is read here too.
                    char16_t unit = static_cast<char16_t>(OctValue(e));
                    while (i < s.size() && OctValue(s[i]) >= 0)
                        unit = static_cast<char16_t>(unit * 8 + OctValue(s[i++]));
                    current += unit;
                } else if (e == '\n' || e == '\r') {
                    // A line continued on the next: \r\n and \n\r are one break.
                    if (i < s.size() && (s[i] == '\n' || s[i] == '\r') && s[i] != e) ++i;
                }
                // Any other escaped character is dropped.
            }
            chopLimit = current.size();
        } else if (c == '"') {
            ++i;
            currentQuoted = true;
            inQuotes = !inQuotes;
            // Blanks between a closing quote and the next comma are no part of the item.
            if (!inQuotes) skipBlanks();
        } else if (c == ',' && !inQuotes) {
            if (!currentQuoted) ChopTrailingBlanks(current, chopLimit);
            list = true;
            items.push_back(std::move(current));
            current.clear();
            currentQuoted = false;
            ++i;
            skipBlanks();
        } else {
            // Takes a run of plain characters at once. It starts one further on because the
            // current character is known to be plain, possibly a comma inside quotes. The run ends
            // at ASCII characters, so it never cuts a UTF-8 sequence in two before ToUtf16 decodes
            // it.
            std::size_t j = i + 1;
            while (j < s.size() && s[j] != '\\' && s[j] != '"' && (s[j] != ',' || inQuotes)) ++j;
            current += ToUtf16(s.substr(i, j - i));
            i = j;
        }
    }
    // The last item has no comma after it and is finished here. An item with quotes keeps its
    // blanks, since they may have stood inside them.
    if (!currentQuoted) ChopTrailingBlanks(current, chopLimit);
    items.push_back(std::move(current));

    Value value;
    value.list = list;
    for (const std::u16string& item : items) {
        // The @ marking is undone after the escapes, in the reverse order of writing; an item may
        // hold surrogate halves from separate escapes, which FromUtf16 joins first.
        std::optional<std::string> text = TextFromFile(FromUtf16(item));
        if (!text) return std::nullopt;
        value.items.push_back(std::move(*text));
    }
    return value;
}

}  // namespace vpdiag::ini
