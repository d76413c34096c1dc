/*
 * Turns the texts and fault lists of a scenario into block data, and turns typed lists into the
 * values a scenario holds. IdentFits, IdentData and IdentShown all take the character positions
 * from the one table in LayoutOf, so checking, encoding and showing a field agree with each other.
 * Fault records are flattened by FaultData and then cut into blocks by SplitFaultData. The
 * functions keep no changing state between calls, so they need no set order.
 */
#include "sim/scenario.h"

#include <algorithm>
#include <charconv>
#include <numeric>

namespace vpsim {

namespace {

// Where the tester takes a field's characters from: `skip` data bytes passed
// over, then groups of data bytes with `sep` shown between them.
struct Layout {
    std::size_t skip;
    std::vector<std::size_t> groups;
    std::string_view sep;
};

const Layout* LayoutOf(IdentField f) {
    // Static, because the callers use the returned pointer after this function has ended.
    static const Layout serial{0, {9, 4}, " "};
    static const Layout id{0, {6, 4}, "    "};
    static const Layout bosch{3, {1, 3, 3, 3}, " "};
    // Three bytes passed over plus 1 + 3 + 3 + 3 characters make 13 data bytes.
    switch (f) {
        case IdentField::kSerialNumber:
            return &serial;
        case IdentField::kIdNumber:
            return &id;
        case IdentField::kBoschNumber:
            return &bosch;
        case IdentField::kOriginalNumber:
            break;
    }
    return nullptr;  // every data byte is one character
}

std::size_t GroupChars(const Layout& l) {
    return std::accumulate(l.groups.begin(), l.groups.end(), std::size_t{0});
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

// Succeeds only if the whole trimmed text is one number no larger than `max`; on failure `out`
// keeps its old value.
template <typename T>
bool ParseNumber(std::string_view s, int base, T max, T& out) {
    s = Trim(s);
    // from_chars does not take a "0x" prefix itself. A bare "0x" is left as it is and fails below,
    // since parsing stops at the 'x'.
    if (base == 16 && s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X'))
        s.remove_prefix(2);
    if (s.empty()) return false;
    unsigned long long v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v, base);
    // The range is checked on the wide value, before the cast could cut it: hex "100" is 256 and
    // is refused for a one-byte field.
    if (ec != std::errc() || p != s.data() + s.size() || v > static_cast<unsigned long long>(max))
        return false;
    out = static_cast<T>(v);
    return true;
}

// Empty parts are kept, so "8,,4" gives three parts and an empty text gives one; the number
// parsers then refuse the empty ones. The parts are views into `s` and live no longer than its
// characters.
std::vector<std::string_view> SplitList(std::string_view s, char sep) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = s.find(sep, start);
        parts.push_back(s.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return parts;
}

}  // namespace

Scenario DemoScenario() {
    Scenario s;
    s.originalNumber = "038130107D";
    s.serialNumber = "VP37-1.9L 2701";
    s.idNumber = "EDC15V    0512";
    s.boschNumber = "0 470 506 041";
    s.faults = {
        {0x57, 3, {0x23, 0x01, 0x00, 0x00, 0x00, 0x00}},
        {0x5A, 1, {0x25, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {0x52, 12, {0x23, 0x02, 0x00, 0x00, 0x00, 0x00}},
    };
    // Three records of 8 bytes make 24: two records go in the first block and one in the second.
    s.faultSplit = {16, 8};
    return s;
}

std::uint8_t IdentCounter(IdentField f) {
    switch (f) {
        case IdentField::kOriginalNumber:
            return 0;
        case IdentField::kSerialNumber:
            return 2;
        case IdentField::kIdNumber:
            return 4;
        case IdentField::kBoschNumber:
            return 6;
    }
    return 0;
}

bool IdentFits(IdentField f, std::string_view text) {
    if (text.find('\0') != std::string_view::npos) return false;
    const Layout* l = LayoutOf(f);
    if (!l) return !text.empty() && text.size() <= kMaxBlockData;
    // Serial number: 9 + 4 characters and one blank make 14. This exact length also keeps every
    // substr below within the text.
    if (text.size() != GroupChars(*l) + (l->groups.size() - 1) * l->sep.size()) return false;
    std::size_t pos = 0;
    for (std::size_t g = 0; g < l->groups.size(); ++g) {
        pos += l->groups[g];
        if (g + 1 < l->groups.size()) {
            if (text.substr(pos, l->sep.size()) != l->sep) return false;
            pos += l->sep.size();
        }
    }
    return true;
}

// For a field with a layout the result has a fixed length, the skipped bytes plus the characters
// of all groups, whatever the text. The original number is only cut to the block's limit.
std::vector<std::uint8_t> IdentData(IdentField f, std::string_view text,
                                    std::string_view boschLead) {
    const Layout* l = LayoutOf(f);
    if (!l) {
        text = text.substr(0, kMaxBlockData);
        return {text.begin(), text.end()};
    }
    std::string chars;
    if (IdentFits(f, text)) {
        std::size_t pos = 0;
        for (std::size_t g = 0; g < l->groups.size(); ++g) {
            chars += text.substr(pos, l->groups[g]);
            // After the last group this points past the end of the text, but the loop stops before
            // using it.
            pos += l->groups[g] + l->sep.size();
        }
    } else {
        // The blanks of a text that does not fit can't be trusted as separators, so all are
        // dropped and the characters close up. Id number "AB 12" becomes "AB12" and six blanks,
        // all four characters landing in the first group; surplus characters are cut.
        for (char c : text)
            if (c != ' ' && c != '\0') chars += c;
        chars.resize(GroupChars(*l), ' ');
    }
    // Layouts that skip nothing get an empty lead, so `boschLead` matters only to the Bosch
    // number.
    std::string lead(boschLead.substr(0, l->skip));
    lead.resize(l->skip, 'X');
    std::vector<std::uint8_t> data(lead.begin(), lead.end());
    data.insert(data.end(), chars.begin(), chars.end());
    return data;
}

std::string IdentShown(IdentField f, const std::vector<std::uint8_t>& data) {
    std::string shown;
    // Positions past the end of short data add nothing, while the separators are still shown: nine
    // serial number bytes give nine characters and a blank.
    auto add = [&](std::size_t i) {  // i counts data bytes from 0
        if (i < data.size() && data[i] != 0) shown += static_cast<char>(data[i]);
    };
    const Layout* l = LayoutOf(f);
    if (!l) {
        for (std::size_t i = 0; i < data.size(); ++i) add(i);
        return shown;
    }
    std::size_t i = l->skip;
    for (std::size_t g = 0; g < l->groups.size(); ++g) {
        if (g > 0) shown += l->sep;
        for (std::size_t k = 0; k < l->groups[g]; ++k) add(i++);
    }
    return shown;
}

std::string ValidateScenario(const Scenario& s) {
    struct Check {
        IdentField f;
        const std::string& text;
        const char* what;
    };
    const Check checks[] = {
        {IdentField::kOriginalNumber, s.originalNumber, "original number: 1 to 252 characters"},
        {IdentField::kSerialNumber, s.serialNumber,
         "serial number: 9 characters, a blank, 4 characters"},
        {IdentField::kIdNumber, s.idNumber, "id number: 6 characters, four blanks, 4 characters"},
        {IdentField::kBoschNumber, s.boschNumber,
         "Bosch number: 1 character, then three groups of 3, each after a blank"},
    };
    // The first text that does not fit ends the check, so one problem is reported at a time.
    for (const Check& c : checks)
        if (!IdentFits(c.f, c.text)) return "\"" + c.text + "\" does not fit the " + c.what;
    for (std::size_t n : s.faultSplit)
        if (n == 0 || n > kMaxBlockData) return "fault block sizes must be 1 to 252";
    return {};
}

std::vector<std::uint8_t> FaultData(const std::vector<FaultRecord>& faults,
                                    bool zeroRecordWhenEmpty) {
    std::vector<std::uint8_t> data;
    // One whole record of zeros, the same 8 bytes that a stored fault takes.
    if (faults.empty() && zeroRecordWhenEmpty) return std::vector<std::uint8_t>(8, 0);
    for (const FaultRecord& r : faults) {
        data.push_back(r.code);
        data.push_back(r.count);
        data.insert(data.end(), r.more.begin(), r.more.end());
    }
    return data;
}

std::vector<std::vector<std::uint8_t>> SplitFaultData(const std::vector<std::uint8_t>& data,
                                                      const std::vector<std::size_t>& split) {
    std::vector<std::vector<std::uint8_t>> blocks;
    std::size_t pos = 0;
    for (std::size_t i = 0; pos < data.size(); ++i) {
        // Once the list is used up its last size repeats: 40 bytes cut by {16, 8} give blocks of
        // 16, 8, 8 and 8.
        std::size_t n = split.empty() ? kMaxBlockData : split[std::min(i, split.size() - 1)];
        // The lower bound keeps the loop moving; a size of 0 would leave `pos` where it is for
        // ever.
        n = std::clamp<std::size_t>(n, 1, kMaxBlockData);
        n = std::min(n, data.size() - pos);
        blocks.emplace_back(data.begin() + static_cast<std::ptrdiff_t>(pos),
                            data.begin() + static_cast<std::ptrdiff_t>(pos + n));
        pos += n;
    }
    return blocks;
}

std::optional<std::vector<FaultRecord>> ParseFaultList(std::string_view text) {
    std::vector<FaultRecord> faults;
    text = Trim(text);
    // An empty text must be caught here, as SplitList would return one empty item, which has no
    // colon.
    if (text.empty() || text == "none") return faults;
    for (std::string_view item : SplitList(text, ',')) {
        std::size_t colon = item.find(':');
        if (colon == std::string_view::npos) return std::nullopt;
        FaultRecord r;
        if (!ParseNumber<std::uint8_t>(item.substr(0, colon), 16, 0xFF, r.code) ||
            !ParseNumber<std::uint8_t>(item.substr(colon + 1), 10, 0xFF, r.count))
            return std::nullopt;
        // The list gives only code and count, so the record's further bytes stay zero.
        faults.push_back(r);
    }
    return faults;
}

// Unlike the fault list, an empty text is malformed here: its single empty item is not a number.
std::optional<std::vector<std::size_t>> ParseSplit(std::string_view text) {
    std::vector<std::size_t> sizes;
    for (std::string_view item : SplitList(text, ',')) {
        std::size_t n = 0;
        if (!ParseNumber<std::size_t>(item, 10, kMaxBlockData, n) || n == 0) return std::nullopt;
        sizes.push_back(n);
    }
    return sizes;
}

std::string Utf8ToCp1251(std::string_view utf8) {
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
        auto b = static_cast<unsigned char>(utf8[i]);
        std::uint32_t cp = 0;
        std::size_t len = 0;
        // The lead byte gives the sequence length and the top bits of the code point. A byte that
        // cannot lead a sequence leaves `len` at 0 and is handled as malformed.
        if (b < 0x80) {
            cp = b, len = 1;
        } else if ((b & 0xE0) == 0xC0) {
            cp = b & 0x1F, len = 2;
        } else if ((b & 0xF0) == 0xE0) {
            cp = b & 0x0F, len = 3;
        } else if ((b & 0xF8) == 0xF0) {
            cp = b & 0x07, len = 4;
        }
        // The length is checked first, so a sequence cut off by the end of the text is never read
        // past it.
        bool ok = len > 0 && i + len <= utf8.size();
        for (std::size_t k = 1; ok && k < len; ++k) {
            auto c = static_cast<unsigned char>(utf8[i + k]);
            ok = (c & 0xC0) == 0x80;
            cp = (cp << 6) | (c & 0x3F);
        }
        if (!ok) {
            out += '?';
            // Only one byte is passed over, so a valid character right after a broken sequence
            // survives: 0xD0 0x41 gives "?A".
            ++i;
            continue;
        }
        i += len;
        // The 64 letters from U+0410 to U+044F keep their order in 0xC0 to 0xFF. For example, 0xD0
        // 0x96 decodes to U+0416 and goes out as 0xC6. The three characters outside that run are
        // mapped one by one.
        if (cp < 0x80)
            out += static_cast<char>(cp);
        else if (cp >= 0x410 && cp <= 0x44F)
            out += static_cast<char>(0xC0 + (cp - 0x410));
        else if (cp == 0x401)
            out += static_cast<char>(0xA8);
        else if (cp == 0x451)
            out += static_cast<char>(0xB8);
        else if (cp == 0x2116)
            out += static_cast<char>(0xB9);
        else
            out += '?';
    }
    return out;
}

}  // namespace vpsim
