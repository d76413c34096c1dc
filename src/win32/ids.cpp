/*
 * Turns object names into numeric IDs, and a menu ID back into its name, by scanning two
 * compile-time tables from the front. A macro writes both halves of each entry from one token, so
 * a name and its constant cannot drift apart. The tables are constant, so lookups share no
 * changing state.
 */
#include "win32/ids.h"

#include <utility>

#include "win32/control_ids.h"

namespace vpdiag::win32 {

namespace {

// `#name` and `IDC_##name` turn Button3 into {"Button3", IDC_Button3}; a name without such a
// constant does not compile.
#define VPDIAG_ID(name) \
    std::pair<std::string_view, int> { #name, IDC_##name }
constexpr std::pair<std::string_view, int> kControls[] = {
    VPDIAG_ID(Button3), VPDIAG_ID(Button4),     VPDIAG_ID(Button1), VPDIAG_ID(GroupBox2),
    VPDIAG_ID(status),  VPDIAG_ID(GroupBox1),   VPDIAG_ID(Label1),  VPDIAG_ID(Label2),
    VPDIAG_ID(Label3),  VPDIAG_ID(Label4),      VPDIAG_ID(Id_b),    VPDIAG_ID(S_n),
    VPDIAG_ID(Or_name), VPDIAG_ID(Id),          VPDIAG_ID(Image1),  VPDIAG_ID(Memo2),
    VPDIAG_ID(memo),    VPDIAG_ID(LinkStatus1), VPDIAG_ID(t50),     VPDIAG_ID(t51),
    VPDIAG_ID(t52),     VPDIAG_ID(t53),         VPDIAG_ID(t54),     VPDIAG_ID(t55),
    VPDIAG_ID(t56),     VPDIAG_ID(t57),         VPDIAG_ID(t58),     VPDIAG_ID(t59),
    VPDIAG_ID(t5a),     VPDIAG_ID(t5b),         VPDIAG_ID(t5c),     VPDIAG_ID(t5d),
    VPDIAG_ID(t5e),
};
#undef VPDIAG_ID

// The same macro for the IDM_ constants; the #undef above lets it be defined anew with another
// body.
#define VPDIAG_ID(name) \
    std::pair<std::string_view, UINT> { #name, IDM_##name }
constexpr std::pair<std::string_view, UINT> kMenus[] = {
    VPDIAG_ID(Exit1),
    VPDIAG_ID(Com11),
    VPDIAG_ID(Com21),
    VPDIAG_ID(com31),
    VPDIAG_ID(Com41),
    VPDIAG_ID(About1),
    VPDIAG_ID(Zelvansoftware1),
    VPDIAG_ID(Trace1),
    VPDIAG_ID(LanguageAsSpecified1),
    VPDIAG_ID(LanguageEnglish1),
    VPDIAG_ID(LanguageRussian1),
    VPDIAG_ID(AboutVpdiag1),
    VPDIAG_ID(CheckAdapter1),
    VPDIAG_ID(SaveReport1),
    VPDIAG_ID(Print1),
    VPDIAG_ID(History1),
};
#undef VPDIAG_ID

}  // namespace

int ControlId(std::string_view name) {
    for (const auto& [n, id] : kControls)
        if (n == name) return id;
    return 0;
}

UINT MenuId(std::string_view name) {
    for (const auto& [n, id] : kMenus)
        if (n == name) return id;
    return 0;
}

// The view points into a string literal and so stays valid for the whole run.
std::string_view MenuName(UINT id) {
    for (const auto& [n, i] : kMenus)
        if (i == id) return n;
    return {};
}

}  // namespace vpdiag::win32
