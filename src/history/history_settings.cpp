// The history's settings: where this computer's file lives, the server's
// settings group, and the password kept to the owner's eyes.
#include <charconv>

#include "history/history_store.h"
#include "settings/settings.h"

namespace vpdiag {

std::string HistoryConfig::DefaultSqlitePath() {
    const std::string folder = UserDataFolder();
    return folder.empty() ? std::string() : JoinPath(folder, "history.sqlite");
}

HistoryConfig HistoryConfig::FromSettings(Settings& settings) {
    HistoryConfig config;
    config.sqlitePath = DefaultSqlitePath();
    const std::string host = settings.Get(keys::kHistoryHost).value_or("");
    if (host.empty()) return config;
    HistoryServer server;
    server.host = host;
    if (const auto port = settings.Get(keys::kHistoryPort)) {
        int n = 0;
        const auto [end, ec] = std::from_chars(port->data(), port->data() + port->size(), n);
        if (ec == std::errc() && end == port->data() + port->size()) server.port = n;
    }
    server.database = settings.Get(keys::kHistoryDatabase).value_or(server.database);
    server.user = settings.Get(keys::kHistoryUser).value_or("");
    server.password = settings.Get(keys::kHistoryPassword).value_or("");
    if (!server.password.empty()) settings.KeepPrivate();
    config.server = server;
    return config;
}

bool SaveHistoryServer(Settings& settings, const HistoryServer& server) {
    // The file (new or old) is the owner's alone before the password
    // reaches it; every later write keeps it so.
    if (!server.password.empty() && !settings.KeepPrivate()) return false;
    bool ok = settings.Set(keys::kHistoryHost, server.host) &&
              settings.Set(keys::kHistoryPort, std::to_string(server.port)) &&
              settings.Set(keys::kHistoryDatabase, server.database) &&
              settings.Set(keys::kHistoryUser, server.user);
    ok = ok && (server.password.empty() ? settings.Remove(keys::kHistoryPassword)
                                        : settings.Set(keys::kHistoryPassword, server.password));
    return ok;
}

}  // namespace vpdiag
