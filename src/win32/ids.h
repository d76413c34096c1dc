// The identifiers of the layout table's controls and menu items, by object
// name (control_ids.h), so that the window and its tests, and a screen
// reader, find a control by its ID and a menu item by its command.
#pragma once

#include <windows.h>

#include <string_view>

namespace vpdiag::win32 {

// 0 for a name the window has no control or item of.
int ControlId(std::string_view name);
UINT MenuId(std::string_view name);
// The object name of a menu command; empty for none.
std::string_view MenuName(UINT id);

}  // namespace vpdiag::win32
