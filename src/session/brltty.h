// brltty, a screen reader's braille driver, takes CH340 and CP210x USB
// serial adapters for braille displays on some systems (Ubuntu 22.04): the
// adapter's device goes away within a second of plug-in. Whether it is
// installed here (brltty_posix.cpp: its program on the usual paths;
// brltty_win32.cpp: never).
#pragma once

namespace vpdiag {

bool BrlttyInstalled();

}  // namespace vpdiag
