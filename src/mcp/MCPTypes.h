#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace qv {

// The protocol versions this library speaks, newest first.
inline constexpr const char* kMCPProtocolVersions[] = {"2025-11-25", "2025-06-18", "2025-03-26", "2024-11-05"};
// The version a request is read under when it names none.
inline constexpr const char* kMCPDefaultProtocolVersion = "2025-03-26";
bool isSupportedMCPProtocolVersion(QStringView version);

// One tool as tools/list publishes it.
struct MCPTool {
    QString name;
    std::optional<QString> title;
    QString description;
    QJsonObject inputSchema;
    std::optional<QJsonObject> outputSchema;
    std::optional<QJsonObject> annotations;

    QJsonObject toJson() const;
    bool operator==(const MCPTool&) const = default;
};

// What a tools/call answers: content items, and whether the tool failed. A tool's failure
// is a result with isError set, which the calling model reads; protocol errors are not.
struct MCPCallToolResult {
    QJsonArray content;
    std::optional<bool> isError;
    std::optional<QJsonObject> structuredContent;

    // One text item, flagged as an error when `error` is true.
    static MCPCallToolResult text(const QString& text, bool error = false);

    QJsonObject toJson() const;
    bool operator==(const MCPCallToolResult&) const = default;
};

// The name, version and instructions a server introduces itself with.
struct MCPServerInfo {
    QString name;
    QString version;
    QString instructions; // left out of the answer when empty
};

struct MCPInitializeResult {
    QString protocolVersion;
    MCPServerInfo server;
    bool offersTools = false;

    QJsonObject toJson() const;
};

} // namespace qv
