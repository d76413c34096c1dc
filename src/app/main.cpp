// Program entry: the application object, the one window, the message loop.
#include <QApplication>

#include "app/form1.h"
#include "sim/demo_transport.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Zelvan software"));
    QCoreApplication::setApplicationName(QStringLiteral("vpdiag"));

    vpdiag::Session::Options options;
    options.realtime = true;
    vpdiag::Form1 window(vpdiag::DemoAwareTransportFactory(), vpdiag::SystemClock(), options);
    window.show();
    return app.exec();
}
