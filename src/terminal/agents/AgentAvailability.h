#pragma once

#include "app/workspaces/CodingAgent.h"
#include "base/SerialQueue.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QStringList>

#include <chrono>

namespace qv {

class AgentLaunchCache;

// Which agent tools are installed, found once per launch by running the user's login shell
// with a generated script that also prints the shell's environment. The views ask it which
// agents to offer and in which order; the paths and environment go to the launch cache.
//
// Main thread only. Until a probe has completed every agent counts as available, so nothing
// is hidden while the probe runs.
class AgentAvailability : public QObject {
    Q_OBJECT
    // Raw values of the agents the last completed probe found.
    Q_PROPERTY(QStringList installed READ installedRawValues NOTIFY installedChanged)
    Q_PROPERTY(bool hasProbed READ hasProbed NOTIFY hasProbedChanged)

public:
    // What the probe found: each agent's executable and the login environment.
    struct ProbeResult {
        QHash<CodingAgent, QString> executables;
        QStringList environment;
    };

    // What the login shell printed, and whether it finished within its time.
    struct ShellRun {
        QByteArray output;
        bool finished = false;
    };

    struct Options {
        QString shell;                      // empty: the user's login shell
        std::chrono::milliseconds bound{20000};
        AgentLaunchCache* cache = nullptr; // empty: the shared cache
    };

    static AgentAvailability& shared();

    explicit AgentAvailability(QObject* parent = nullptr);
    AgentAvailability(Options options, QObject* parent = nullptr);
    ~AgentAvailability() override;

    // Starts a probe off the main thread unless one runs; without `force` only the first.
    Q_INVOKABLE void probe(bool force = false);

    bool isAvailable(CodingAgent agent) const;
    QList<CodingAgent> installedFirst(const QList<CodingAgent>& agents) const;
    QList<CodingAgent> codingAgentsInstalledFirst() const;
    QList<CodingAgent> availableChatAgents() const;

    QSet<CodingAgent> installed() const { return m_installed; }
    QStringList installedRawValues() const;
    bool hasProbed() const { return m_hasProbed; }
    bool isProbing() const { return m_probing; }

    // The POSIX sh script the login shell runs.
    static QString probeScript();

    // How a login shell is made to run a POSIX sh script. A Bourne shell runs it itself with
    // "-l -c". A shell of another syntax (fish, csh, tcsh) cannot parse it, so it only runs
    // /bin/sh, a line every shell reads alike, which takes the script from the environment:
    // the environment the script sees is still the login shell's. csh and tcsh take "-l"
    // only on its own, so they are made login shells by the "-" before their name instead.
    struct ShellInvocation {
        QString argv0; // empty: the shell's path
        QStringList arguments;
        QStringList extraEnvironment;
    };
    static ShellInvocation loginInvocation(const QString& shell, const QString& script);
    // The variable that carries the script past a shell of another syntax.
    static constexpr const char* kScriptVariable = "QVONE_PROBE_SCRIPT";

    // Runs the script in the login shell (`loginInvocation`) in a session of its own with no
    // input. Past `bound` the whole group is killed and the run counts as unfinished.
    // Reading stops once the shell has exited, whatever it left running.
    static ShellRun runLoginShell(const QString& shell, const QString& script, std::chrono::milliseconds bound);
    static ProbeResult parseProbeOutput(const QByteArray& output);

signals:
    void installedChanged();
    void hasProbedChanged();

private:
    void apply(const ProbeResult& result);

    Options m_options;
    QSet<CodingAgent> m_installed;
    bool m_hasProbed = false;
    bool m_probing = false;
    SerialQueue m_queue{"ai.quorvantel.one.probe"};
};

} // namespace qv
