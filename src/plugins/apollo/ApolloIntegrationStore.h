#pragma once

#include "app/workspaces/CodingAgent.h"
#include "base/Expected.h"
#include "plugins/apollo/ApolloCLI.h"

#include <QDateTime>
#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace qv {

// Whose Apollo entry an agent tool holds: the app's own, which the hand-over removes, or one
// the app adopted, which stays.
enum class PluginConfigurationOwnership { managed, adopted };

struct ApolloEngineMetadata {
    PluginConfigurationOwnership ownership = PluginConfigurationOwnership::managed;
    bool authenticated = false;
    QDateTime connectedAt;
    friend bool operator==(const ApolloEngineMetadata&, const ApolloEngineMetadata&) = default;
};

class ApolloEngineConnection {
public:
    enum class Kind { signInRequired, connected, failed, checking, notConfigured };

    static ApolloEngineConnection signInRequired(PluginConfigurationOwnership o) { return {Kind::signInRequired, o, {}}; }
    static ApolloEngineConnection connected(PluginConfigurationOwnership o) { return {Kind::connected, o, {}}; }
    static ApolloEngineConnection failed(QString message) { return {Kind::failed, std::nullopt, std::move(message)}; }
    static ApolloEngineConnection checking() { return {Kind::checking, std::nullopt, {}}; }
    static ApolloEngineConnection notConfigured() { return {Kind::notConfigured, std::nullopt, {}}; }

    Kind kind() const { return m_kind; }
    std::optional<PluginConfigurationOwnership> ownership() const { return m_ownership; }
    const QString& message() const { return m_message; }
    friend bool operator==(const ApolloEngineConnection&, const ApolloEngineConnection&) = default;

private:
    ApolloEngineConnection(Kind kind, std::optional<PluginConfigurationOwnership> ownership, QString message)
        : m_kind(kind), m_ownership(ownership), m_message(std::move(message))
    {
    }
    Kind m_kind;
    std::optional<PluginConfigurationOwnership> m_ownership;
    QString m_message;
};

// What the app knows of Apollo's entries in Claude Code and Codex ("apollo_connections.json"
// in the data folder, owner-only), and the hand-over that takes the app's own entries out of
// both tools once Apollo is connected through the gateway. Main thread only.
class ApolloIntegrationStore : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kFileName = "apollo_connections.json";

    // No folder: the data folder; no driver: the tools' own commands.
    explicit ApolloIntegrationStore(std::optional<QString> folder = std::nullopt, std::shared_ptr<ApolloCLIDriving> driver = nullptr,
                                    QObject* parent = nullptr);
    static ApolloIntegrationStore& shared();

    // Claude Code and Codex, in that order.
    static const QList<CodingAgent>& engines();

    ApolloEngineConnection state(CodingAgent engine) const;
    const QMap<QString, ApolloEngineMetadata>& metadata() const { return m_metadata; }
    QString filePath() const;

    // For each engine whose entry is the app's own: log it out (a failure is ignored), then
    // remove it; then save. Engines are handled one after another; `done` runs once it is
    // all over, never with an error (the outcome is in the states and the file).
    void migrateToGateway(std::function<void()> done);
    // Writes the file: the folder 0700, the file 0600 from its creation, compact with sorted
    // keys, members of other names kept. The error names what failed.
    Expected<Ok, QString> save();

    // The file's content: the engines' entries, and the members of other names as they were.
    struct FileContent {
        QMap<QString, ApolloEngineMetadata> metadata;
        QJsonObject others;
    };
    // None unless the bytes are one object whose engine entries all decode.
    static std::optional<FileContent> decode(const QByteArray& bytes);
    // The file's bytes for this content.
    static QByteArray encode(const QMap<QString, ApolloEngineMetadata>& metadata, const QJsonObject& others);

signals:
    void statesChanged();

private:
    void migrateFrom(int index, std::shared_ptr<std::function<void()>> done);
    void setState(CodingAgent engine, ApolloEngineConnection state);

    QString m_folder;
    std::shared_ptr<ApolloCLIDriving> m_driver;
    QMap<QString, ApolloEngineMetadata> m_metadata;
    QJsonObject m_others; // members of other names, written back as they were
    QMap<QString, ApolloEngineConnection> m_states;
};

} // namespace qv
