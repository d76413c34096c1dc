/*
 * Makes folders and files with owner-only POSIX modes and finds the user's home from $HOME or the
 * account database; the calls share no state.
 */
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdlib>

#include "history/private_files.h"

namespace vpdiag {

bool MakePrivateFolder(const QString& folder) {
    // Made absolute and clean first, so the recursion through the parents ends at the root, which
    // is its own parent.
    const QString path = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    if (QFileInfo(path).isDir()) return true;
    const QString parent = QFileInfo(path).path();
    if (parent != path && !MakePrivateFolder(parent)) return false;
    // EEXIST counts as success, as another process may have made the folder since the check above.
    return ::mkdir(QFile::encodeName(path).constData(), 0700) == 0 || errno == EEXIST;
}

void MakePrivateFile(const QString& file) {
    const QByteArray path = QFile::encodeName(file);
    const int fd = ::open(path.constData(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) ::close(fd);
    struct stat st {};
    // 077 covers the bits of group and others: 0644 & 077 is 044, so the mode is cut to 0600.
    if (::stat(path.constData(), &st) == 0 && (st.st_mode & 077) != 0) {
        ::chmod(path.constData(), st.st_mode & 0700);
    }
}

QString UserHomeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home) return QFile::decodeName(home);
    // Without $HOME (a service, `env -i`), the account's own folder.
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && *pw->pw_dir) {
        return QFile::decodeName(pw->pw_dir);
    }
    return {};
}

}  // namespace vpdiag
