// The tool's version: one text for every program, the window and the package.
#pragma once

namespace vpdiag {

// "1.0.0" for a release; "1.0.0+4.g1a2b3c4" for a build four commits after
// it, with ".dirty" when the checkout had uncommitted changes.
const char* Version();

}  // namespace vpdiag
