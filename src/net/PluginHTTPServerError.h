#pragma once

#include <QString>

namespace qv {

// Why a loopback server did not start.
struct PluginHTTPServerError {
    enum class Kind {
        listenFailed,   // the socket could not be bound or listened on; `message` says why
        noPort,         // listening, but the system reported no port
        alreadyStarted, // each server is started once
    };
    Kind kind;
    QString message;
};

} // namespace qv
