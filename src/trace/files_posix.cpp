/*
 * Gives the trace code its POSIX file system: where state folders live, how private folders and
 * files are made, and which files are still being written. OpenForWriting and InUse work as a pair
 * through flock: the writer's open stream holds an exclusive lock, and InUse probes for it. The
 * lock is advisory, so it binds only programs that ask for it.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "trace/files.h"

namespace vpdiag::trace::files {

namespace fs = std::filesystem;

// Relative values are passed over; the result is empty when neither variable holds an absolute
// path.
std::string StateHome() {
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state && *state == '/') return state;
    const char* home = std::getenv("HOME");
    if (home && *home == '/') return Join(Join(home, ".local"), "state");
    return {};
}

std::string Join(const std::string& folder, const std::string& name) {
    if (folder.empty() || folder.back() == '/') return folder + name;
    return folder + '/' + name;
}

// "/a/b" gives "/a", "/a" gives "/", and a bare "a" gives an empty string.
std::string FolderOf(const std::string& file) {
    const std::size_t slash = file.find_last_of('/');
    if (slash == std::string::npos) return {};
    return slash == 0 ? "/" : file.substr(0, slash);
}

// Recurses through FolderOf until a folder exists or no parent is left, then creates inwards.
// EEXIST counts as success, since another process may make the folder between the check and mkdir.
std::error_code MakePrivateFolder(const std::string& folder) {
    std::error_code ec;
    if (folder.empty() || fs::is_directory(folder, ec)) return {};
    if (const std::string parent = FolderOf(folder); !parent.empty() && parent != folder)
        if (std::error_code up = MakePrivateFolder(parent)) return up;
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return {errno, std::generic_category()};
    return {};
}

// The returned stream owns the descriptor and with it the lock, so closing the stream releases
// both. A file locked elsewhere fails with EBUSY.
std::FILE* OpenForWriting(const std::string& file, bool replace, std::error_code& ec) {
    // Non-blocking, so that a FIFO without a reader cannot hold the open.
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK | (replace ? 0 : O_EXCL);
    const int fd = ::open(file.c_str(), flags, 0600);
    if (fd < 0) {
        ec = {errno, std::generic_category()};
        return nullptr;
    }
    auto fail = [&](int err) -> std::FILE* {
        ::close(fd);
        ec = {err, std::generic_category()};
        return nullptr;
    };
    struct stat st {};
    if (::fstat(fd, &st) != 0) return fail(errno);
    if (!S_ISREG(st.st_mode)) return fail(EINVAL);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return fail(errno == EWOULDBLOCK ? EBUSY : errno);
    // Emptied only once the lock is held: O_TRUNC at the open would wipe a file that another
    // session is still writing.
    if (replace && ::ftruncate(fd, 0) != 0) return fail(errno);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::FILE* f = ::fdopen(fd, "w");
    if (!f) return fail(errno);
    ec.clear();
    return f;
}

// A file that cannot be opened counts as not in use.
bool InUse(const std::string& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    const bool locked = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return locked;
}

// `extension` needs its dot: path::extension() gives ".txt" for "a.txt".
std::vector<FileEntry> RegularFiles(const std::string& folder, std::string_view extension) {
    std::vector<FileEntry> found;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) {
        if (!e.is_regular_file(ec) || e.path().extension() != extension) continue;
        const std::uint64_t size = e.file_size(ec);
        if (!ec) found.push_back({e.path().string(), size});
    }
    return found;
}

bool SameFile(const std::string& a, const std::string& b) {
    std::error_code ec;
    return fs::equivalent(a, b, ec);
}

bool RemoveFile(const std::string& file) { return ::unlink(file.c_str()) == 0; }

long ProcessId() { return static_cast<long>(::getpid()); }

std::tm ToUtc(std::time_t t) {
    std::tm tm{};
    ::gmtime_r(&t, &tm);
    return tm;
}

}  // namespace vpdiag::trace::files
