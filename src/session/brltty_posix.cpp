/*
 * Reports brltty as installed when this process may execute one of four fixed paths.
 */
#include <unistd.h>

#include <initializer_list>

#include "session/brltty.h"

namespace vpdiag {

bool BrlttyInstalled() {
    for (const char* path : {"/usr/bin/brltty", "/bin/brltty", "/usr/sbin/brltty", "/sbin/brltty"})
        if (::access(path, X_OK) == 0) return true;
    return false;
}

}  // namespace vpdiag
