#pragma once

// The pinned agent command-line tools and the loopback model stand-in they run whole turns
// against offline (scripts/setup.sh installs the tools into third_party/agent-tools). Tests
// that need them skip where they are not at hand.

#include "app/workspaces/CodingAgent.h"
#include "terminal/agents/AgentLaunchCache.h"
#include "terminal/agents/LoopbackPort.h"

#include "support/EventLoopWait.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTcpSocket>

#include <unistd.h>

namespace qv::test {

inline QString agentToolsBin()
{
    const QString configured = qEnvironmentVariable("QV_AGENT_TOOLS");
    return configured.isEmpty() ? qEnvironmentVariable("QV_SOURCE_DIR") + QStringLiteral("/third_party/agent-tools/bin")
                                : configured;
}

inline QString modelStandInScript()
{
    return qEnvironmentVariable("QV_SOURCE_DIR") + QStringLiteral("/../shared/tools/mock-model-api.py");
}

inline bool realAgentToolsAvailable()
{
    return QFileInfo(agentToolsBin() + QStringLiteral("/claude")).isExecutable() && QFile::exists(modelStandInScript());
}

// Makes the chat engine launch the pinned tool for `agent`, with a private HOME and a bare
// PATH besides `environment`.
inline void launchRealAgentTool(CodingAgent agent, const QString& home, const QStringList& environment)
{
    AgentLaunchCache::shared().store({{agent, agentToolsBin() + QLatin1Char('/') + agent.defaultCommand()}},
                                     QStringList{QStringLiteral("PATH=/usr/bin:/bin"), QStringLiteral("HOME=") + home}
                                         + environment);
}

// One model stand-in on a free loopback port, answering every turn with `reply` (and, with
// MOCK_TOOL in `environment`, first asking for that tool). Gone with the object.
class ModelStandIn {
public:
    ModelStandIn() { m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel); }
    ~ModelStandIn()
    {
        m_process.kill();
        m_process.waitForFinished();
    }

    // False when it never listens.
    bool start(const QString& reply, const QStringList& environment = {})
    {
        m_port = freeLoopbackPort(21000 + int(::getpid() % 4000), 500);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const QString& entry : environment)
            env.insert(entry.section(QLatin1Char('='), 0, 0), entry.section(QLatin1Char('='), 1));
        m_process.setProcessEnvironment(env);
        m_process.start(QStringLiteral("python3"), {modelStandInScript(), QString::number(m_port), reply});
        return waitFor([&] {
            QTcpSocket probe;
            probe.connectToHost(QStringLiteral("127.0.0.1"), quint16(m_port));
            return probe.waitForConnected(100);
        });
    }

    int port() const { return m_port; }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }
    // What Claude Code needs in its environment to talk to this stand-in.
    QStringList claudeEnvironment() const
    {
        return {QStringLiteral("ANTHROPIC_BASE_URL=") + url(), QStringLiteral("ANTHROPIC_API_KEY=any")};
    }

private:
    QProcess m_process;
    int m_port = 0;
};

} // namespace qv::test
