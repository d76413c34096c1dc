// The port file and the opening of the port at start-up and after a menu choice.
#include "kline/port_file.h"

#include "kline/line.h"
#include "port/errors.h"

namespace vpdiag {

std::string FirstLine(const std::string& text) {
    return text.substr(0, text.find_first_of("\r\n"));
}

// The errors name the file as the user knows it, wherever it lives.
std::optional<std::string> ReadPortFile() {
    const std::string path = port_file_os::PortFilePath(false);
    if (path.empty()) return std::nullopt;
    return port_file_os::ReadRegularFile(path.c_str());
}

void WritePortFile(const std::string& text) {
    const std::string path = port_file_os::PortFilePath(true);
    if (path.empty() || !port_file_os::ReplaceFile(path.c_str(), text))
        throw DiagError(std::string("Cannot create file ") + kPortFile);
}

void OpenPort(Link& l) {
    l.st.Linked = false;
    const std::optional<std::string> text = ReadPortFile();
    if (!text) throw DiagError(std::string("Cannot open file ") + kPortFile);
    l.ui.SetText(Control::memo, *text);
    OpenPortByName(l, FirstLine(*text));
}

void OpenPortByName(Link& l, const std::string& name) {
    l.st.Linked = false;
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
