// The workshop's header for every report, kept in the window's settings as
// report/workshopName and report/workshopAddress (lines joined with '\n').
#pragma once

#include "reading/reading.h"

class QSettings;

namespace vpdiag {

Workshop LoadWorkshop(QSettings& settings);
void SaveWorkshop(QSettings& settings, const Workshop& workshop);

}  // namespace vpdiag
