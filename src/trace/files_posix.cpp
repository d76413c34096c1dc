#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>

#include "trace/files.h"

namespace vpdiag::trace::files {

namespace fs = std::filesystem;

fs::path StateHome() {
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state && *state == '/') return state;
    const char* home = std::getenv("HOME");
    if (home && *home == '/') return fs::path(home) / ".local" / "state";
    return {};
}

std::error_code MakePrivateFolder(const fs::path& folder) {
    std::error_code ec;
    if (folder.empty() || fs::is_directory(folder, ec)) return {};
    if (const fs::path parent = folder.parent_path(); parent != folder)
        if (std::error_code up = MakePrivateFolder(parent)) return up;
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return {errno, std::generic_category()};
    return {};
}

std::FILE* OpenForWriting(const fs::path& file, bool replace, std::error_code& ec) {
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
    if (replace && ::ftruncate(fd, 0) != 0) return fail(errno);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::FILE* f = ::fdopen(fd, "w");
    if (!f) return fail(errno);
    ec.clear();
    return f;
}

bool InUse(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    const bool locked = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return locked;
}

long ProcessId() { return static_cast<long>(::getpid()); }

std::tm ToUtc(std::time_t t) {
    std::tm tm{};
    ::gmtime_r(&t, &tm);
    return tm;
}

}  // namespace vpdiag::trace::files
