#include "settings/settings.h"

#include <algorithm>
#include <cctype>

#include "settings/ini.h"
#include "settings/settings_files.h"

namespace vpdiag {

namespace {

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

bool SameKey(std::string_view a, std::string_view b) {
    if (!settings_files::KeysIgnoreCase()) return a == b;
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// The lines of the file's text. A backslash before a line end continues the
// line on the next (a value QSettings reads as one); a line keeps its
// continuations as they stand.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\' && i + 1 < text.size()) {
            line += c;
            line += text[++i];
            if ((text[i] == '\r' || text[i] == '\n') && i + 1 < text.size() &&
                (text[i + 1] == '\r' || text[i + 1] == '\n') && text[i + 1] != text[i]) {
                line += text[++i];
            }
            continue;
        }
        if (c == '\n' || c == '\r') {
            lines.push_back(std::move(line));
            line.clear();
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            continue;
        }
        line += c;
    }
    if (!line.empty()) lines.push_back(std::move(line));
    return lines;
}

// A line of the file, read.
struct Line {
    enum Kind { kOther, kSection, kEntry } kind = kOther;
    std::string section;     // kSection: the group, "" for the top level
    std::string key;         // kEntry: the key within its section, unescaped
    std::string_view value;  // kEntry: the value's text, without a comment
};

Line ReadLine(std::string_view text) {
    Line line;
    const std::string_view t = Trim(text);
    if (t.empty() || t.front() == ';') return line;
    if (t.front() == '[') {
        std::string_view name = t.substr(1);
        if (const std::size_t end = name.find(']'); end != std::string_view::npos)
            name = name.substr(0, end);
        line.kind = Line::kSection;
        // [General] is the top level; a group named General is written [%General].
        std::string lower(name);
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (lower == "general") {
            line.section.clear();
        } else if (lower == "%general") {
            line.section = std::string(name.substr(1));
        } else {
            line.section = ini::UnescapeKey(name);
        }
        return line;
    }
    const std::size_t equals = t.find('=');
    if (equals == std::string_view::npos) return line;
    line.kind = Line::kEntry;
    line.key = ini::UnescapeKey(Trim(t.substr(0, equals)));
    line.value = ini::ValueText(t.substr(equals + 1));
    return line;
}

// A line the system's profile functions wrote, in QSettings' form: the
// value stands as it is, blanks around it and one pair of quotes taken off.
std::string FromLegacyLine(const std::string& text) {
    const std::string_view t = Trim(text);
    if (t.empty() || t.front() == ';' || t.front() == '[') return text;
    const std::size_t equals = t.find('=');
    if (equals == std::string_view::npos) return text;
    std::string_view value = Trim(t.substr(equals + 1));
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
    }
    return ini::EscapeKey(ini::ValidUtf8(Trim(t.substr(0, equals)))) + "=" +
           ini::EscapeText(ini::ValidUtf8(value));
}

std::string SectionHeader(const std::string& section) {
    if (section.empty()) return "[General]";
    std::string lower = section;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "general") return "[%" + section + "]";
    return "[" + ini::EscapeKey(section) + "]";
}

}  // namespace

bool WriteWholeFile(const std::string& path, const std::string& bytes, std::string* error) {
    std::string why;
    if (settings_files::ReplaceWholeFile(path, bytes, false, why)) return true;
    if (error) *error = why;
    return false;
}

struct SettingsFile::Found {
    std::vector<std::size_t> entries;       // every line of the key, the last one counts
    std::optional<std::size_t> sectionEnd;  // after the last line of the key's section
};

SettingsFile::SettingsFile(std::string path) : path_(std::move(path)) { Reload(); }

void SettingsFile::Reload() {
    lines_.clear();
    error_.clear();
    eol_ = settings_files::NativeLineEnd();
    std::string bytes;
    if (path_.empty()) {
        error_ = "no folder is known for the settings";
        return;
    }
    if (std::string why; !settings_files::ReadWholeFile(path_, bytes, why)) {
        error_ = "cannot read " + path_ + ": " + why;
        return;
    }
    bool legacy = false;
    const std::string text = settings_files::DecodeText(bytes, legacy);
    if (const std::size_t lf = text.find('\n'); lf != std::string::npos)
        eol_ = lf > 0 && text[lf - 1] == '\r' ? "\r\n" : "\n";
    lines_ = SplitLines(text);
    if (legacy) {
        for (std::string& line : lines_) line = FromLegacyLine(line);
    }
}

SettingsFile::Found SettingsFile::Find(std::string_view key) const {
    const std::size_t slash = key.find('/');
    const std::string_view section = slash == std::string_view::npos ? "" : key.substr(0, slash);
    Found found;
    std::string current;  // lines before any header are at the top level
    bool inTarget = section.empty();
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const Line line = ReadLine(lines_[i]);
        if (line.kind == Line::kSection) {
            current = line.section;
            inTarget = SameKey(current, section);
            if (inTarget) found.sectionEnd = i + 1;
            continue;
        }
        if (inTarget && !Trim(lines_[i]).empty()) found.sectionEnd = i + 1;
        if (line.kind != Line::kEntry) continue;
        const std::string full = current.empty() ? line.key : current + "/" + line.key;
        if (SameKey(full, key)) found.entries.push_back(i);
    }
    return found;
}

std::optional<std::string> SettingsFile::Get(std::string_view key) const {
    const auto list = GetList(key);
    if (!list || list->size() != 1) return std::nullopt;
    return list->front();
}

std::optional<std::vector<std::string>> SettingsFile::GetList(std::string_view key) const {
    const Found found = Find(key);
    if (found.entries.empty()) return std::nullopt;
    const Line line = ReadLine(lines_[found.entries.back()]);
    std::optional<ini::Value> value = ini::ParseValue(line.value);
    if (!value) return std::nullopt;
    return std::move(value->items);
}

bool SettingsFile::Set(std::string_view key, std::string_view value) {
    return Change(key, ini::EscapeText(value));
}

bool SettingsFile::SetList(std::string_view key, const std::vector<std::string>& items) {
    return Change(key, ini::EscapeList(items));
}

bool SettingsFile::Remove(std::string_view key) { return Change(key, std::nullopt); }

bool SettingsFile::Change(std::string_view key, const std::optional<std::string>& escaped) {
    // What another program wrote since, the Qt window's QSettings included,
    // stays: the file is read again and only this key changes.
    Reload();
    if (!error_.empty()) return false;
    const Found found = Find(key);
    if (!escaped && found.entries.empty()) return true;
    std::vector<std::string> lines = lines_;
    const std::size_t slash = key.find('/');
    const std::string section(slash == std::string_view::npos ? "" : key.substr(0, slash));
    const std::string name(slash == std::string_view::npos ? key : key.substr(slash + 1));
    const std::string entry = escaped ? ini::EscapeKey(name) + "=" + *escaped : std::string();
    if (!found.entries.empty()) {
        // The last line counts; earlier ones of the same key go.
        for (auto it = found.entries.rbegin(); it != found.entries.rend(); ++it) {
            if (it == found.entries.rbegin() && escaped) {
                lines[*it] = entry;
            } else {
                lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(*it));
            }
        }
    } else if (found.sectionEnd) {
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(*found.sectionEnd), entry);
    } else {
        if (!lines.empty() && !Trim(lines.back()).empty()) lines.emplace_back();
        lines.push_back(SectionHeader(section));
        lines.push_back(entry);
    }
    std::string text;
    for (const std::string& line : lines) text += line + eol_;
    if (std::string why; !settings_files::ReplaceWholeFile(path_, text, private_, why)) {
        error_ = "cannot write " + path_ + ": " + why;
        return false;
    }
    lines_ = std::move(lines);
    return true;
}

bool SettingsFile::KeepPrivate() {
    if (path_.empty()) return false;
    // A new file is made for the owner alone; an existing one is narrowed.
    if (!settings_files::MakeFolders(FolderOf(path_)) || !MakePrivateFile(path_)) {
        error_ = "cannot make " + path_ + " readable by its owner alone";
        return false;
    }
    private_ = true;
    return true;
}

}  // namespace vpdiag
