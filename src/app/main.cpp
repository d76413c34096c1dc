// Program entry: the application object, the one window, the message loop.
#include <QApplication>
#include <cstdio>
#include <cstring>

#include "app/form1.h"
#include "sim/demo_transport.h"
#include "version/version.h"

int main(int argc, char* argv[]) {
    // Answered before the application object exists: that one needs a display.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("vpdiag %s\n", vpdiag::Version());
            return 0;
        }
    }
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Zelvan software"));
    QCoreApplication::setApplicationName(QStringLiteral("vpdiag"));
    QCoreApplication::setApplicationVersion(QString::fromUtf8(vpdiag::Version()));

    vpdiag::Session::Options options;
    options.realtime = true;
    vpdiag::Form1 window(vpdiag::DemoAwareTransportFactory(), vpdiag::SystemClock(), options);
    window.show();
    return app.exec();
}
