#pragma once

#include "app/workspaces/CodingAgent.h"
#include "base/Expected.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace qv {

class AgentLaunchCache;

// Why an operation on Apollo's entry in an agent tool did not succeed.
class ApolloIntegrationError {
public:
    enum class Kind { engineUnavailable, commandFailed, unsupportedEngine, timedOut };

    static ApolloIntegrationError engineUnavailable(QString displayName) { return {Kind::engineUnavailable, std::move(displayName)}; }
    static ApolloIntegrationError commandFailed(QString message) { return {Kind::commandFailed, std::move(message)}; }
    static ApolloIntegrationError unsupportedEngine() { return {Kind::unsupportedEngine, QString()}; }
    static ApolloIntegrationError timedOut() { return {Kind::timedOut, QString()}; }

    Kind kind() const { return m_kind; }
    QString description() const;
    friend bool operator==(const ApolloIntegrationError&, const ApolloIntegrationError&) = default;

private:
    ApolloIntegrationError(Kind kind, QString payload) : m_kind(kind), m_payload(std::move(payload)) {}
    Kind m_kind;
    QString m_payload;
};

struct ApolloCLIResult {
    int exitCode = 0; // the exit code, or 128 + the signal number
    QString output; // standard output and error as they arrived, the last 65,536 bytes
    friend bool operator==(const ApolloCLIResult&, const ApolloCLIResult&) = default;
};

using ApolloCLIReply = std::function<void(Expected<ApolloCLIResult, ApolloIntegrationError>)>;

class ApolloCLIProcessRunning {
public:
    virtual ~ApolloCLIProcessRunning() = default;
    // Runs the program with `environment` as its whole environment (none: ours), input on the
    // null device, output and errors on one pipe. Past `limit` its group gets SIGTERM, then
    // SIGKILL after the grace, and the run fails as timedOut. `done` runs once, on `context`'s
    // thread, unless the context is gone; the returned function cancels (SIGTERM, then the
    // result of what the process had written).
    virtual std::function<void()> runProcess(const QString& executable, const QStringList& arguments,
                                             const std::optional<QStringList>& environment, std::chrono::milliseconds limit,
                                             QObject* context, ApolloCLIReply done) = 0;
};

// Each run on a thread of its own, which reads the output and waits for the process, so
// nothing waits on the caller's thread.
class ApolloCLIProcessRunner final : public ApolloCLIProcessRunning {
public:
    static constexpr qsizetype kOutputLimit = 65'536;

    std::chrono::milliseconds killGrace{1500};

    std::function<void()> runProcess(const QString& executable, const QStringList& arguments,
                                     const std::optional<QStringList>& environment, std::chrono::milliseconds limit,
                                     QObject* context, ApolloCLIReply done) override;

    // The last three lines of a failed command's output, joined, with terminal controls
    // removed and links and credentials hidden.
    static QString failureSummary(const QString& output);
};

using ApolloCLIDone = std::function<void(std::optional<ApolloIntegrationError>)>;

class ApolloCLIDriving {
public:
    virtual ~ApolloCLIDriving() = default;
    // Logs Apollo's entry in the agent tool out.
    virtual void disconnect(CodingAgent engine, QObject* context, ApolloCLIDone done) = 0;
    // Deletes Apollo's entry from the agent tool's configuration.
    virtual void remove(CodingAgent engine, QObject* context, ApolloCLIDone done) = 0;
};

// Claude Code's and Codex's own "mcp" commands, found where the launch cache says, else by
// the user's login shell, and each run under a time limit.
class ApolloCLIDriver final : public ApolloCLIDriving {
public:
    explicit ApolloCLIDriver(std::shared_ptr<ApolloCLIProcessRunning> runner = nullptr);

    std::chrono::milliseconds limit{30'000};
    AgentLaunchCache* cache = nullptr; // none: the shared cache
    QString shell; // the login shell for the lookup; empty: the user's

    void disconnect(CodingAgent engine, QObject* context, ApolloCLIDone done) override;
    void remove(CodingAgent engine, QObject* context, ApolloCLIDone done) override;

private:
    void run(CodingAgent engine, QStringList arguments, QString failure, QObject* context, ApolloCLIDone done);
    std::shared_ptr<ApolloCLIProcessRunning> m_runner;
};

} // namespace qv
