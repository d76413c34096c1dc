// The user's settings, one file for every front end: the Qt window writes it
// through QSettings, the command line and the Win32 window through this
// module, in QSettings' INI format (ini.h), UTF-8.
//
//   Linux:    $XDG_CONFIG_HOME (or ~/.config)/Zelvan software/vpdiag.conf
//   Windows:  %APPDATA%\vpdiag\vpdiag.ini
//
// On Windows the file may still be one the Win32 window wrote through the
// system's profile functions (the ANSI code page, or UTF-16 with a byte order
// mark, its values unescaped): it is read as such and written back as UTF-8.
//
// Keys are "group/name" as QSettings names them. Standard C++ only.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vpdiag {

// The keys the front ends share.
namespace keys {
inline constexpr char kLanguage[] = "ui/language";  // "as-specified" | "en" | "ru"
inline constexpr char kWorkshopName[] = "report/workshopName";
inline constexpr char kWorkshopAddress[] = "report/workshopAddress";  // lines joined by '\n'
inline constexpr char kWebAddress[] = "maker/webAddress";
inline constexpr char kHistoryHost[] = "history/host";
inline constexpr char kHistoryPort[] = "history/port";
inline constexpr char kHistoryDatabase[] = "history/database";
inline constexpr char kHistoryUser[] = "history/user";
inline constexpr char kHistoryPassword[] = "history/password";
}  // namespace keys

// What a front end or the presentation layer asks of the settings.
class Settings {
  public:
    virtual ~Settings() = default;
    // The text stored under `key`; nullopt when there is none (or it is no
    // single text: a list, a binary value).
    virtual std::optional<std::string> Get(std::string_view key) const = 0;
    // Stores the text; false when it could not be kept.
    virtual bool Set(std::string_view key, std::string_view value) = 0;
    virtual bool Remove(std::string_view key) = 0;
    // Makes what holds the settings readable by its owner alone, before a
    // secret (the history server's password) goes in; false when it cannot be.
    virtual bool KeepPrivate() = 0;
};

// The settings file. Reads it when made (a missing file is empty); each Set
// or Remove reads the file again, changes that one key and writes the file
// whole (a new file renamed over the old one), so that the other lines, and
// what another program wrote meanwhile, stay as they are. Not thread-safe.
class SettingsFile final : public Settings {
  public:
    explicit SettingsFile(std::string path);

    const std::string& Path() const { return path_; }
    // Why the last read or write failed; empty when it did not.
    const std::string& Error() const { return error_; }
    // Reads the file again.
    void Reload();

    std::optional<std::string> Get(std::string_view key) const override;
    bool Set(std::string_view key, std::string_view value) override;
    bool Remove(std::string_view key) override;
    bool KeepPrivate() override;

    // A list as QSettings writes a QStringList ("a, b, c").
    std::optional<std::vector<std::string>> GetList(std::string_view key) const;
    bool SetList(std::string_view key, const std::vector<std::string>& items);

  private:
    struct Found;
    Found Find(std::string_view key) const;
    // Replaces the key's line with `escaped` (or removes it) and writes.
    bool Change(std::string_view key, const std::optional<std::string>& escaped);

    std::string path_;
    std::vector<std::string> lines_;  // the file's lines, UTF-8, without line ends
    std::string eol_;
    bool private_ = false;
    std::string error_;
};

// The user's settings file (above); empty when no folder for it is known.
std::string DefaultSettingsFile();

// The folder of this user's own data for vpdiag: Linux
// $XDG_DATA_HOME (or ~/.local/share)/Zelvan software/vpdiag, the same folder
// Qt's QStandardPaths::AppDataLocation names; Windows %LOCALAPPDATA%\vpdiag.
// Empty when none is known: never a folder that all users share.
std::string UserDataFolder();

// `name` in `folder`, with the system's separator; the folder a file is in.
std::string JoinPath(const std::string& folder, const std::string& name);
std::string FolderOf(const std::string& file);

// Makes `folder` and the missing folders above it, each new one readable by
// the user alone (0700; on Windows a protected access list naming the user
// alone). True when the folder exists afterwards.
bool MakePrivateFolder(const std::string& folder);
// Creates `file` for the owner alone if it does not exist; an existing file
// that others may read or write is narrowed to its owner. False when the file
// cannot be made private.
bool MakePrivateFile(const std::string& file);
// Whether no one but the owner may read or write `file` (false if it is missing).
bool IsPrivateFile(const std::string& file);
// Whether something (a file, a folder) has this name.
bool FileExists(const std::string& path);
// Replaces `path` with `bytes` whole (a new file renamed over it, with the
// old one's access rights): on failure the old file stays as it was and
// `error` gets the system's reason.
bool WriteWholeFile(const std::string& path, const std::string& bytes, std::string* error);

}  // namespace vpdiag
