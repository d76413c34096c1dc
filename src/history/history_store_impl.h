// The history store's own state and the steps its parts share: the store
// (history_store.cpp) and the queue for the server (history_outbox.cpp).
// Private to src/history.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "history/history_store.h"
#include "history/history_text.h"
#include "history/sql.h"

namespace vpdiag {

struct HistoryStore::Impl {
    HistoryConfig config;
    std::unique_ptr<sql::Connection> local;
    std::unique_ptr<sql::Connection> server;  // null until connected, and after it went away
    bool serverReady = false;                 // connected, and its schema checked
    // A server that did not answer is tried once per session: each attempt
    // can take the whole connect time-out, and one that never answers would
    // cost it again at every event. Until NewSession or Flush, the events
    // wait in the queue; `gaveUpWhy` says why.
    bool serverGaveUp = false;
    std::string gaveUpWhy;
    bool refused = false;  // the server's schema is newer than this version knows

    std::string Tr(const char* source) const { return TranslateHistory(config.translate, source); }

    // Never shows the password, even if a library quotes the connection string.
    std::string Scrub(std::string text) const;
    std::string ServerLabel() const;

    bool ConnectServer(std::string* error);
    // ConnectServer, at most once after a failure: gives up for the session.
    bool TryServer(std::string* error);
    // Drops a server connection that failed, for the session.
    std::string GiveUp(std::string why);
    // Sends the queue to the server (TryServer); empty when nothing waits.
    std::string Deliver();
    sql::Connection& ReadDatabase(std::string* notice);
    bool Insert(sql::Connection& db, const HistoryEvent& e, sql::Error* error);
    std::vector<HistoryEvent> Select(sql::Connection& db, const std::string& where,
                                     const std::vector<sql::Value>& binds, const std::string& tail,
                                     std::string* error);
    void AttachFaults(sql::Connection& db, std::vector<HistoryEvent>& events, std::string* error);
};

}  // namespace vpdiag
