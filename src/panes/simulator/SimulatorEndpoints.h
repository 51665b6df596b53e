#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

namespace qv {

// What a running streaming helper writes about itself in its state file. Every key is
// required and of its own JSON type; anything else in the file is ignored.
struct SimulatorHelperState {
    qint32 pid = 0;
    qint64 port = 0;
    QString device;
    QString url;
    QString streamUrl;
    QString wsUrl;

    // Nothing unless the bytes are one JSON object with all six keys of the right types.
    static std::optional<SimulatorHelperState> decode(const QByteArray& json);
};

// Where a helper serves one device. Every value comes from `fromHelperState`, which holds
// it to plain http and ws on one loopback host and one explicit port, with a pid past init.
struct SimulatorEndpoints {
    QUrl baseURL;
    QUrl streamURL;
    QUrl wsURL;
    qint32 helperPID = 0;

    bool operator==(const SimulatorEndpoints&) const = default;

    static std::optional<SimulatorEndpoints> fromHelperState(const SimulatorHelperState& state);
};

// "localhost", "127.0.0.1" or "::1" (lower-cased, brackets trimmed), or nothing.
std::optional<QString> normalizedLoopbackHost(const std::optional<QString>& host);

} // namespace qv
