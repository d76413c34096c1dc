// The port file and the opening of the port at start-up and after a menu choice.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "kline/port_file.h"

#include <optional>

#include "kline/line.h"
#include "port/errors.h"

namespace vpdiag {

namespace {

// The whole port file, or nullopt when it cannot be opened as a regular file.
std::optional<std::string> ReadPortFile() {
    const int fd = ::open(kPortFile, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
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
            } else {
                text.reset();
                break;
            }
        }
    }
    ::close(fd);
    return text;
}
}  // namespace

std::string FirstLine(const std::string& text) {
    return text.substr(0, text.find_first_of("\r\n"));
}

void OpenPort(Link& l) {
    l.st.Linked = false;
    const std::optional<std::string> text = ReadPortFile();
    if (!text) throw DiagError(std::string("Cannot open file ") + kPortFile);
    l.ui.SetText(Control::memo, *text);
    const std::string name = FirstLine(*text);
    l.com.SetPort(name);
    l.ui.TickPort(name);
    l.ui.SetText(Control::Memo2, "");
    l.com.PortOpen();
    Trace(l, trace::Kind::kPortOpen);
    Trace(l, trace::Kind::kPurge);
    l.com.PortPurge(true, true);
    WaitMs(l, 300);
}

}  // namespace vpdiag
