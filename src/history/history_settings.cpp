// The history's settings: where this computer's file lives, the server's
// settings group, and the password kept to the owner's eyes.
#include <sys/stat.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include "history/history_store.h"
#include "history/private_files.h"

namespace vpdiag {

QString HistoryConfig::DefaultSqlitePath() {
    // Without $HOME, Qt would put the history under / ("//.local/share"), a
    // folder every user shares: the account's own home folder instead.
    if (qEnvironmentVariableIsEmpty("XDG_DATA_HOME") && qEnvironmentVariableIsEmpty("HOME")) {
        const QString home = UserHomeFolder();
        if (home.isEmpty()) return {};
        QString app = QCoreApplication::applicationName();
        if (!QCoreApplication::organizationName().isEmpty())
            app = QCoreApplication::organizationName() + QLatin1Char('/') + app;
        return home + QStringLiteral("/.local/share/") + app + QStringLiteral("/history.sqlite");
    }
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
           QStringLiteral("/history.sqlite");
}

namespace {
void KeepToOwner(const QString& file) {
    const QByteArray path = QFile::encodeName(file);
    struct stat st {};
    if (::stat(path.constData(), &st) == 0 && (st.st_mode & 077) != 0) {
        ::chmod(path.constData(), st.st_mode & 0700);
    }
}
}  // namespace

HistoryConfig HistoryConfig::FromSettings(QSettings& settings) {
    HistoryConfig config;
    config.sqlitePath = DefaultSqlitePath();
    settings.beginGroup(QStringLiteral("history"));
    const QString host = settings.value(QStringLiteral("host")).toString();
    if (!host.isEmpty()) {
        HistoryServer server;
        server.host = host;
        server.port = settings.value(QStringLiteral("port"), 5432).toInt();
        server.database = settings.value(QStringLiteral("database"), server.database).toString();
        server.user = settings.value(QStringLiteral("user")).toString();
        server.password = settings.value(QStringLiteral("password")).toString();
        if (!server.password.isEmpty()) KeepToOwner(settings.fileName());
        config.server = server;
    }
    settings.endGroup();
    return config;
}

void SaveHistoryServer(QSettings& settings, const HistoryServer& server) {
    settings.beginGroup(QStringLiteral("history"));
    settings.setValue(QStringLiteral("host"), server.host);
    settings.setValue(QStringLiteral("port"), server.port);
    settings.setValue(QStringLiteral("database"), server.database);
    settings.setValue(QStringLiteral("user"), server.user);
    if (server.password.isEmpty()) {
        settings.remove(QStringLiteral("password"));
    } else {
        settings.setValue(QStringLiteral("password"), server.password);
    }
    settings.endGroup();
    // Make the file (new or old) the owner's alone before the password
    // reaches it; QSettings rewrites the file in place of the old one.
    const QString file = settings.fileName();
    if (!server.password.isEmpty()) {
        QDir().mkpath(QFileInfo(file).absolutePath());
        if (!QFileInfo::exists(file)) {
            QFile f(file);
            if (f.open(QIODevice::WriteOnly)) f.close();
        }
        KeepToOwner(file);
    }
    settings.sync();
    KeepToOwner(file);
}

}  // namespace vpdiag
