#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "reading/file_write.h"

namespace vpdiag {

std::string WriteFileWhole(const std::string& path, std::string_view bytes) {
    // mkstemp makes the file 0600 whatever the umask: a report names the
    // customer and the vehicle.
    std::string temp = path + ".XXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0) return std::strerror(errno);
    const auto fail = [&temp, fd](int error) {
        close(fd);
        unlink(temp.c_str());
        return std::string(std::strerror(error));
    };
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(errno);  // a full disk, a file size limit
        }
        done += static_cast<std::size_t>(n);
    }
    // On the disk before the name points at it: a crash leaves the old
    // report or the new one, never an empty file.
    if (fsync(fd) != 0) return fail(errno);
    if (close(fd) != 0) {
        const int error = errno;
        unlink(temp.c_str());
        return std::strerror(error);
    }
    if (rename(temp.c_str(), path.c_str()) != 0) {
        const int error = errno;
        unlink(temp.c_str());
        return std::strerror(error);
    }
    return {};
}

}  // namespace vpdiag
