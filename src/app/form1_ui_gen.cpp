// Writes form1.ui, the Qt Designer form of the window Form1, from the one
// layout table (presentation/layout.h): every place, size, caption, font and
// first state comes from there, so that the Qt window and the Win32 window
// cannot drift apart. Run at build time:
//   form1_ui_gen OUTPUT.ui
// The captions are the table's sources, marked not to be translated here:
// the presenter sets every text in the window's language.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "presentation/layout.h"

namespace {

using namespace vpdiag::presentation;

std::string Xml(std::string_view text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&apos;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string RectXml(int x, int y, int w, int h) {
    std::ostringstream s;
    s << "<rect><x>" << x << "</x><y>" << y << "</y><width>" << w << "</width><height>" << h
      << "</height></rect>";
    return s.str();
}

std::string Text(std::string_view text) {
    return "<string notr=\"true\">" + Xml(text) + "</string>";
}

const char* ClassOf(Kind kind) {
    switch (kind) {
        case Kind::kButton:
            return "QPushButton";
        case Kind::kGroupBox:
            return "QGroupBox";
        case Kind::kMemo:
            return "QPlainTextEdit";
        case Kind::kLabel:
        case Kind::kBorder:
        case Kind::kField:
        case Kind::kPicture:
        case Kind::kLine:
            break;
    }
    return "QLabel";
}

class Writer {
  public:
    explicit Writer(std::ostream& out) : out_(out) {}

    void Control(const ControlSpec& c, int depth) {
        const std::string in(static_cast<std::size_t>(depth), ' ');
        const std::string p = in + " <property name=\"";
        out_ << in << "<widget class=\"" << ClassOf(c.kind) << "\" name=\"" << c.name << "\">\n";
        out_ << p << "geometry\">" << RectXml(c.left, c.top, c.width, c.height) << "</property>\n";
        if (c.font != Parent(c).font) {
            out_ << p << "font\"><font><pointsize>" << c.font.points << "</pointsize><bold>"
                 << (c.font.bold ? "true" : "false") << "</bold></font></property>\n";
        }
        const char* textProperty = c.kind == Kind::kGroupBox ? "title" : "text";
        if (c.kind != Kind::kMemo && c.kind != Kind::kPicture)
            out_ << p << textProperty << "\">" << Text(c.caption.source) << "</property>\n";
        switch (c.kind) {
            case Kind::kButton:
                if (c.control && *c.control >= vpdiag::Control::t50)
                    out_ << p
                         << "cursor\"><cursorShape>PointingHandCursor</cursorShape></property>\n";
                break;
            case Kind::kBorder:
                out_ << p << "frameShape\"><enum>QFrame::Box</enum></property>\n"
                     << p << "frameShadow\"><enum>QFrame::Plain</enum></property>\n"
                     << p << "alignment\"><set>Qt::AlignCenter</set></property>\n";
                break;
            case Kind::kField:
                out_ << p << "autoFillBackground\"><bool>true</bool></property>\n"
                     << p << "frameShape\"><enum>QFrame::Panel</enum></property>\n"
                     << p << "frameShadow\"><enum>QFrame::Sunken</enum></property>\n"
                     << p << "alignment\"><set>Qt::AlignCenter</set></property>\n"
                     << p << "textFormat\"><enum>Qt::PlainText</enum></property>\n";
                break;
            case Kind::kPicture:
                out_ << p << "pixmap\"><pixmap>:/images/logo.png</pixmap></property>\n"
                     << p << "scaledContents\"><bool>false</bool></property>\n"
                     << p << "alignment\"><set>Qt::AlignLeft|Qt::AlignTop</set></property>\n";
                break;
            case Kind::kMemo:
                if (c.visible) {
                    out_ << p
                         << "lineWrapMode\"><enum>QPlainTextEdit::WidgetWidth</enum></property>\n"
                         << p
                         << "verticalScrollBarPolicy\"><enum>Qt::ScrollBarAlwaysOff</enum></"
                            "property>\n"
                         << p
                         << "horizontalScrollBarPolicy\"><enum>Qt::ScrollBarAlwaysOff</enum></"
                            "property>\n"
                         << p << "tabChangesFocus\"><bool>true</bool></property>\n";
                } else {
                    out_ << p << "focusPolicy\"><enum>Qt::NoFocus</enum></property>\n";
                }
                break;
            case Kind::kLine:
            case Kind::kLabel:
                out_ << p << "textFormat\"><enum>Qt::PlainText</enum></property>\n";
                break;
            case Kind::kGroupBox:
                break;
        }
        if (!c.enabled) out_ << p << "enabled\"><bool>false</bool></property>\n";
        if (!c.visible) out_ << p << "visible\"><bool>false</bool></property>\n";
        Children(c.name, depth + 1);
        out_ << in << "</widget>\n";
    }

    // In the reverse of the table's order: a widget made later lies above
    // those made before it, and the table lists what lies on top first (the
    // fault buttons over "status", the group boxes below everything), as the
    // Win32 window stacks them. The focus follows the tab stops, not this order.
    void Children(std::string_view parent, int depth) {
        const auto all = Controls();
        for (auto it = all.rbegin(); it != all.rend(); ++it)
            if (it->parent == parent) Control(*it, depth);
    }

    void Menu(std::string_view parent, int depth) {
        const std::string in(static_cast<std::size_t>(depth), ' ');
        for (const MenuSpec& m : Menus()) {
            if (m.parent != parent || m.kind != MenuKind::kSubmenu) continue;
            out_ << in << "<widget class=\"QMenu\" name=\"" << m.name << "\">\n"
                 << in << " <property name=\"title\">" << Text(m.caption.source) << "</property>\n";
            Menu(m.name, depth + 1);
            out_ << in << "</widget>\n";
        }
        for (const MenuSpec& m : Menus()) {
            if (m.parent != parent) continue;
            out_ << in << "<addaction name=\"" << m.name << "\"/>\n";
        }
    }

    void Actions() {
        for (const MenuSpec& m : Menus()) {
            if (m.kind == MenuKind::kSubmenu) continue;
            out_ << "  <action name=\"" << m.name << "\">\n";
            if (m.kind == MenuKind::kSeparator)
                out_ << "   <property name=\"separator\"><bool>true</bool></property>\n";
            if (m.kind == MenuKind::kCheckItem)
                out_ << "   <property name=\"checkable\"><bool>true</bool></property>\n";
            out_ << "   <property name=\"text\">" << Text(m.caption.source) << "</property>\n"
                 << "  </action>\n";
        }
    }

  private:
    static const ControlSpec& Parent(const ControlSpec& c) {
        static const ControlSpec window{"", Kind::kGroupBox, "",   0,    0,           0, 0,
                                        {}, {8, false},      true, true, std::nullopt};
        const ControlSpec* parent = c.parent.empty() ? nullptr : FindControl(c.parent);
        return parent ? *parent : window;
    }

    std::ostream& out_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: form1_ui_gen OUTPUT.ui\n");
        return 2;
    }
    std::ostringstream out;
    Writer w(out);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<!-- Generated from src/presentation/layout.cpp by form1_ui_gen. Do not edit. -->\n"
        << "<ui version=\"4.0\">\n <class>Form1</class>\n"
        << " <widget class=\"QMainWindow\" name=\"Form1\">\n"
        << "  <property name=\"geometry\">" << RectXml(0, 0, kWindowWidth, kWindowHeight)
        << "</property>\n"
        << "  <property name=\"minimumSize\"><size><width>" << kWindowWidth << "</width><height>"
        << kMinWindowHeight << "</height></size></property>\n"
        << "  <property name=\"maximumSize\"><size><width>" << kWindowWidth << "</width><height>"
        << kMaxWindowHeight << "</height></size></property>\n"
        << "  <property name=\"font\"><font><family>" << Xml(kFontFace)
        << "</family><pointsize>8</pointsize></font></property>\n"
        << "  <property name=\"windowTitle\">" << Text(kWindowCaption.source) << "</property>\n"
        << "  <widget class=\"QWidget\" name=\"centralwidget\">\n";
    w.Children("", 3);
    out << "  </widget>\n"
        << "  <widget class=\"QMenuBar\" name=\"MainMenu1\">\n"
        << "   <property name=\"geometry\">" << RectXml(0, 0, kWindowWidth, 22) << "</property>\n";
    w.Menu("", 3);
    out << "  </widget>\n";
    w.Actions();
    out << " </widget>\n <tabstops>\n";
    for (std::string_view name : TabOrder()) out << "  <tabstop>" << name << "</tabstop>\n";
    out << " </tabstops>\n <resources/>\n <connections/>\n</ui>\n";

    // Written only when it changed, so that uic and what follows do not run again.
    const std::string text = out.str();
    {
        std::ifstream old(argv[1], std::ios::binary);
        const std::string before((std::istreambuf_iterator<char>(old)), {});
        if (before == text) return 0;
    }
    std::ofstream file(argv[1], std::ios::binary | std::ios::trunc);
    file << text;
    return file.good() ? 0 : 1;
}
