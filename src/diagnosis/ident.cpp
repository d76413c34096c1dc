// Shows the unit's identification from its blocks with the counters 0, 2, 4
// and 6, read from fixed places of the block buffer.
#include "diagnosis/ident.h"

#include <array>
#include <string>

#include "diagnosis/cp1251.h"

namespace vpdiag {

namespace {

// Appends the buffer bytes [first, last] to `text`; a zero byte adds nothing.
void AppendBytes(std::string& text, const std::array<std::uint8_t, 256>& buf, int first, int last) {
    for (int i = first; i <= last; ++i)
        if (buf[i] != 0) text += static_cast<char>(buf[i]);
}

}  // namespace

void ShowIdent(Link& l) {
    const SharedState& st = l.st;
    const auto& buf = st.BlockBuffer;
    std::string text;
    // The window shows the block with the counter 2 in "Id" and the one with
    // the counter 4 in "S_n": the captions above them say serial number and
    // id number.
    Control field;
    IdentNumber number;
    switch (st.BlockCounter.load()) {
        case 0:
            field = Control::Or_name;
            number = IdentNumber::kOriginal;
            AppendBytes(text, buf, 2, 2);
            AppendBytes(text, buf, 3, int{st.BlockLength.load()} - 2);
            break;
        case 2:
            field = Control::Id;
            number = IdentNumber::kSerial;
            AppendBytes(text, buf, 2, 10);
            text += ' ';
            AppendBytes(text, buf, 11, 14);
            break;
        case 4:
            field = Control::S_n;
            number = IdentNumber::kId;
            AppendBytes(text, buf, 2, 7);
            text += "    ";
            AppendBytes(text, buf, 8, 11);
            break;
        case 6:
            field = Control::Id_b;
            number = IdentNumber::kBosch;
            AppendBytes(text, buf, 5, 5);
            text += ' ';
            AppendBytes(text, buf, 6, 8);
            text += ' ';
            AppendBytes(text, buf, 9, 11);
            text += ' ';
            AppendBytes(text, buf, 12, 14);
            break;
        default:
            return;
    }
    const std::string shown = Cp1251ToUtf8(text);
    l.ui.SetText(field, shown);
    if (l.observer) l.observer->IdentificationField(number, shown);
    if (field == Control::Id_b) {
        l.st.IdentPhase = false;
        l.ui.SetEnabled(Control::Button4, true);
        l.ui.SetEnabled(Control::Button1, true);
        if (l.observer) l.observer->IdentificationComplete();
    }
}

}  // namespace vpdiag
