/*
 * Stores the two header texts under one key each, and both functions must spell the keys alike; a
 * key never saved reads as an empty string, so loading needs no earlier save.
 */
#include "app/workshop_settings.h"

#include <QSettings>
#include <QString>

namespace vpdiag {

Workshop LoadWorkshop(QSettings& settings) {
    return {settings.value(QStringLiteral("report/workshopName")).toString().toStdString(),
            settings.value(QStringLiteral("report/workshopAddress")).toString().toStdString()};
}

void SaveWorkshop(QSettings& settings, const Workshop& workshop) {
    settings.setValue(QStringLiteral("report/workshopName"), QString::fromStdString(workshop.name));
    settings.setValue(QStringLiteral("report/workshopAddress"),
                      QString::fromStdString(workshop.address));
}

}  // namespace vpdiag
