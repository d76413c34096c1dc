// The port menu "Настройки": Com1 to Com4 as the window always had them, the
// serial devices present and "Demo" below them, and the choice written to
// port.ini. A part of Form1, in a file of its own.
#include <QAction>
#include <QMenu>
#include <utility>

#include "app/form1.h"
#include "devices/serial_devices.h"
#include "kline/port_file.h"
#include "port/port_name.h"
#include "ui_form1.h"

namespace vpdiag {

void Form1::Com11Click() {
    Run([this] { ChoosePort(QStringLiteral("Com1")); });
}

void Form1::Com21Click() {
    Run([this] { ChoosePort(QStringLiteral("Com2")); });
}

void Form1::com31Click() {
    Run([this] { ChoosePort(QStringLiteral("Com3")); });
}

void Form1::Com41Click() {
    Run([this] { ChoosePort(QStringLiteral("Com4")); });
}

void Form1::ChoosePort(const QString& name) {
    TickPortItem(name);
    display_.SetText(Control::memo, name.toStdString());

    // Written whole or not at all: a failed write leaves the former port.ini.
    WritePortFile(name.toStdString());

    session_.ReopenPort();
}

bool Form1::MenuCarriesPort(const QString& name) const {
    for (const QAction* item : {ui_->Com11, ui_->Com21, ui_->com31, ui_->Com41}) {
        if (item->text() == name) return true;
    }
    return name == QLatin1String(kDemoPortName) || devicePaths_.contains(name);
}

void Form1::TickPortItem(const QString& name) {
    tickedPort_ = name;
    for (QAction* item : {ui_->Com11, ui_->Com21, ui_->com31, ui_->Com41}) {
        item->setChecked(item->text() == name);
    }
    for (QAction* item : std::as_const(portExtras_)) {
        if (item->isCheckable()) item->setChecked(item->data().toString() == name);
    }
}

void Form1::RebuildPortMenu() {
    for (QAction* item : std::as_const(portExtras_)) delete item;
    portExtras_.clear();
    devicePaths_.clear();

    portExtras_.append(ui_->N2->addSeparator());
    const auto addPortItem = [this](const QString& caption, const QString& portName) {
        QAction* item = ui_->N2->addAction(caption);
        item->setCheckable(true);
        item->setData(portName);
        item->setChecked(portName == tickedPort_);
        connect(item, &QAction::triggered, this,
                [this, portName] { Run([this, &portName] { ChoosePort(portName); }); });
        portExtras_.append(item);
    };
    for (const SerialDevice& device : ListSerialDevices()) {
        const QString path = QString::fromStdString(device.path);
        QString caption = path;
        if (!device.description.empty()) {
            caption += QStringLiteral(" \u2014 ") + QString::fromStdString(device.description);
        }
        caption.replace(QLatin1Char('&'), QLatin1String("&&"));
        addPortItem(caption, path);
        devicePaths_.append(path);
    }
    addPortItem(QString::fromLatin1(kDemoPortName), QString::fromLatin1(kDemoPortName));
}

}  // namespace vpdiag
