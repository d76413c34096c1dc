// The window's status line below Memo2: where it sits and what it says. A
// part of Form1, in a file of its own.
#include <QLabel>
#include <QMetaObject>

#include "app/form1.h"
#include "app/readings.h"
#include "app/status_text.h"
#include "devices/serial_devices.h"
#include "reading/reading.h"
#include "ui_form1.h"

namespace vpdiag {

// The status line keeps to the free band below Memo2 as the window grows.
void Form1::PlaceStatusLine() {
    const QRect memo = ui_->Memo2->geometry();
    ui_->LinkStatus1->move(memo.left(), memo.bottom() + 5);
}

void Form1::PostStatusRefresh() {
    if (statusRefreshPosted_.exchange(true)) return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            statusRefreshPosted_ = false;
            RefreshStatus();
        },
        Qt::QueuedConnection);
}

void Form1::RefreshStatus() {
    const LinkStatus status = session_.Status();
    // The adapter's description is looked up once per port, not per block.
    const QString port = QString::fromStdString(status.port);
    if (port != statusPort_) {
        statusPort_ = port;
        statusPortDescription_.clear();
        if (devicePaths_.contains(port)) {
            for (const SerialDevice& d : ListSerialDevices())
                if (QString::fromStdString(d.path) == port)
                    statusPortDescription_ = QString::fromStdString(d.description);
        }
    }
    const Reading& reading = readings_->Current();
    const QString text = StatusText(
        status, statusPortDescription_,
        reading.faults ? CodesWithoutButton(*reading.faults) : std::vector<std::uint8_t>{});
    QLabel* line = ui_->LinkStatus1;
    line->setText(line->fontMetrics().elidedText(text, Qt::ElideRight, line->width()));
    line->setToolTip(text);
    // A screen reader reads the whole of it, as it reads every other control.
    line->setAccessibleDescription(text);
}

}  // namespace vpdiag
