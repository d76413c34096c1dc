// The port file's system calls on POSIX.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "kline/port_file.h"

namespace vpdiag::port_file_os {

// Always the working directory's.
std::string PortFilePath(bool) { return kPortFile; }

// Opened without blocking and checked to be a regular file: a FIFO or a
// device named port.ini must not hold up the start-up.
std::optional<std::string> ReadRegularFile(const char* path) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    struct stat sb {};
    std::optional<std::string> text;
    if (::fstat(fd, &sb) == 0 && S_ISREG(sb.st_mode)) {
        text.emplace();
        char buf[4096];
        for (;;) {
            const ssize_t got = ::read(fd, buf, sizeof buf);
            if (got > 0) {
                text->append(buf, static_cast<std::size_t>(got));
            } else if (got == 0) {
                break;
            } else if (errno != EINTR) {
                text.reset();
                break;
            }
        }
    }
    ::close(fd);
    return text;
}

namespace {

bool WriteAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace

bool ReplaceFile(const char* path, const std::string& text) {
    const std::string temp = std::string(path) + ".tmp-" + std::to_string(::getpid());
    struct stat old {};
    const bool exists = ::stat(path, &old) == 0 && S_ISREG(old.st_mode);
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        // Only where the folder takes no new file is an existing file
        // written in place.
        if (!exists) return false;
        const int in = ::open(path, O_WRONLY | O_TRUNC | O_CLOEXEC | O_NONBLOCK);
        if (in < 0) return false;
        const bool ok = WriteAll(in, text);
        return ::close(in) == 0 && ok;
    }
    // An existing file keeps its permissions.
    bool ok = (!exists || ::fchmod(fd, old.st_mode & 07777) == 0) && WriteAll(fd, text) &&
              ::fsync(fd) == 0;
    if (::close(fd) != 0) ok = false;
    if (ok && ::rename(temp.c_str(), path) != 0) ok = false;
    if (!ok) ::unlink(temp.c_str());
    return ok;
}

}  // namespace vpdiag::port_file_os
