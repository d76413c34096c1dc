/*
 * Finds, reads and replaces the settings file on a POSIX system, and keeps files private through
 * their mode bits. Paths start from an XDG variable or the home folder and are joined with '/'. A
 * replacement first makes the folders, then fills and syncs a new file beside the target, and only
 * then renames it over the target. Failures are reported through errno, so its text is taken
 * before a cleanup call can change it.
 */
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "settings/settings.h"
#include "settings/settings_files.h"

namespace vpdiag {

namespace {

// Qt's names for the organisation and the program, which name the folders.
constexpr char kOrganisation[] = "Zelvan software";
constexpr char kApplication[] = "vpdiag";

// An XDG folder variable, used only when it names an absolute path.
std::string XdgFolder(const char* variable) {
    // Unset, empty and relative values all come back empty, which sends the callers to their
    // default under the home folder.
    const char* value = std::getenv(variable);
    return value && *value == '/' ? value : std::string();
}

// $HOME, or else the account's own folder (never a shared one such as /).
std::string HomeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    // getpwuid returns storage the library reuses; the folder is copied into the returned string
    // at once.
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && *pw->pw_dir)
        return pw->pw_dir;
    return {};
}

std::string ErrnoText() { return std::strerror(errno); }

bool WriteAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    // write may take only part of the bytes: if 4096 of 10000 are taken, the next call starts at
    // 4096 with 5904 left. Empty input succeeds without a call.
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

std::string DefaultSettingsFile() {
    std::string config = XdgFolder("XDG_CONFIG_HOME");
    if (config.empty()) {
        const std::string home = HomeFolder();
        if (home.empty()) return {};
        config = JoinPath(home, ".config");
    }
    return JoinPath(JoinPath(config, kOrganisation), std::string(kApplication) + ".conf");
}

std::string UserDataFolder() {
    std::string data = XdgFolder("XDG_DATA_HOME");
    if (data.empty()) {
        const std::string home = HomeFolder();
        if (home.empty()) return {};
        data = JoinPath(JoinPath(home, ".local"), "share");
    }
    return JoinPath(JoinPath(data, kOrganisation), kApplication);
}

std::string JoinPath(const std::string& folder, const std::string& name) {
    // An empty folder gives the name alone, a relative path rather than one at the root.
    if (folder.empty() || folder.back() == '/') return folder + name;
    return folder + '/' + name;
}

std::string FolderOf(const std::string& file) {
    const std::size_t slash = file.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : file.substr(0, slash);
}

namespace {
// Works from the top down: for /a/b/c where only /a exists, the call for /a/b makes b before c is
// made. FolderOf gives "/" and "." back unchanged, which ends the recursion. Folders already there
// keep their mode.
bool MakeFoldersWithMode(const std::string& folder, mode_t mode) {
    struct stat st {};
    if (folder.empty() || (::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode))) return true;
    const std::string parent = FolderOf(folder);
    if (parent != folder && !MakeFoldersWithMode(parent, mode)) return false;
    // Another process may have made the folder since the stat above, so EEXIST is no failure.
    return ::mkdir(folder.c_str(), mode) == 0 || errno == EEXIST;
}
}  // namespace

bool MakePrivateFolder(const std::string& folder) { return MakeFoldersWithMode(folder, 0700); }

bool MakePrivateFile(const std::string& file) {
    // The mode 0600 applies only to a file created here. O_NOFOLLOW makes the open fail on a link,
    // so a link's target is not narrowed through it.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    struct stat st {};
    // Check and change both go through the descriptor, so they concern the same file even if the
    // name is reused meanwhile. The mask only removes rights: 0644 becomes 0600.
    const bool ok =
        ::fstat(fd, &st) == 0 && ((st.st_mode & 077) == 0 || ::fchmod(fd, st.st_mode & 0700) == 0);
    ::close(fd);
    return ok;
}

bool IsPrivateFile(const std::string& file) {
    struct stat st {};
    return ::stat(file.c_str(), &st) == 0 && (st.st_mode & 077) == 0;
}

bool FileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

namespace settings_files {

bool MakeFolders(const std::string& folder) { return MakeFoldersWithMode(folder, 0777); }

bool ReadWholeFile(const std::string& path, std::string& bytes, std::string& error) {
    bytes.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // ENOTDIR means a part of the path above is no folder, so the file is missing here too.
        if (errno == ENOENT || errno == ENOTDIR) return true;
        error = ErrnoText();
        return false;
    }
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = ErrnoText();
            ::close(fd);
            return false;
        }
        if (n == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return true;
}

bool ReplaceWholeFile(const std::string& path, const std::string& bytes, bool makePrivate,
                      std::string& error) {
    // A link (a settings file kept elsewhere) is followed: its target is
    // replaced, the link stays.
    std::string target = path;
    // realpath fails for a file that does not exist yet, and then the path is used as given.
    if (char* real = ::realpath(path.c_str(), nullptr)) {
        target = real;
        std::free(real);
    }
    if (!MakeFolders(FolderOf(target))) {
        error = ErrnoText();
        return false;
    }
    struct stat old {};
    const bool existed = ::stat(target.c_str(), &old) == 0;
    if (existed && (old.st_mode & 077) == 0) makePrivate = true;
    static std::atomic<unsigned> counter{0};
    // The process number and the counter keep the names of two processes, or two calls in one,
    // apart. The file lies beside the target because rename cannot cross file systems.
    const std::string temp =
        target + ".new" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1));
    const int fd =
        ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, makePrivate ? 0600 : 0666);
    if (fd < 0) {
        error = ErrnoText();
        return false;
    }
    // An old 0644 becomes 0600 when private and stays 0644 otherwise. For a new file that is not
    // private this value goes unused, and the umask decides.
    const mode_t mode = makePrivate ? (existed ? old.st_mode & 0700 : 0600) : old.st_mode & 07777;
    // The mode is set before the first byte is written, so private text is at no time in a wider
    // file. The sync comes before the rename, so that the name does not pass to unwritten data.
    const bool ok = (!existed && !makePrivate ? true : ::fchmod(fd, mode) == 0) &&
                    WriteAll(fd, bytes) && ::fsync(fd) == 0;
    // close may overwrite errno, so the reason of an earlier failure is kept. A failing close
    // counts as a failed write as well.
    const int writeErrno = errno;
    if (::close(fd) != 0 || !ok) {
        errno = ok ? errno : writeErrno;
        error = ErrnoText();
        ::unlink(temp.c_str());
        return false;
    }
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        error = ErrnoText();
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

std::string DecodeText(const std::string& bytes, bool& legacy) {
    // The text is never legacy here, so Reload leaves the lines as they were split.
    legacy = false;
    return bytes;
}

const char* NativeLineEnd() { return "\n"; }

bool KeysIgnoreCase() { return false; }

}  // namespace settings_files

}  // namespace vpdiag
