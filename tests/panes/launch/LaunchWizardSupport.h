#pragma once

#include "panes/store/StoreTestSupport.h"
#include "support/EventLoopWait.h"
#include "terminal/agents/AgentAvailability.h"
#include "terminal/agents/AgentLaunchCache.h"

#include <QFile>
#include <QTemporaryDir>

#include <memory>

namespace qv::test {

// An availability record whose probe runs a stand-in login shell that answers with the given
// agent tools, each at the given path, and the given environment.
class ProbedTools {
public:
    explicit ProbedTools(const QList<std::pair<CodingAgent, QString>>& tools, const QStringList& environment = {})
    {
        QByteArray answer = "printf 'motd\\n__QVONE_ENV__\\0";
        for (const QString& entry : environment)
            answer += entry.toUtf8() + "\\0";
        answer += "__QVONE_PATHS__\\0";
        for (const auto& [agent, path] : tools)
            answer += agent.rawValue().toUtf8() + "\\t" + path.toUtf8() + "\\0";
        answer += "'\n";
        m_shell = m_dir.filePath(QStringLiteral("probe-shell"));
        QFile script(m_shell);
        script.open(QIODevice::WriteOnly);
        script.write("#!/bin/sh\n" + answer);
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        availability = std::make_unique<AgentAvailability>(
            AgentAvailability::Options{m_shell, std::chrono::milliseconds(5000), &cache});
    }

    // Runs the probe to its end.
    bool probe()
    {
        availability->probe(true);
        return waitFor([&] { return availability->hasProbed(); });
    }

    AgentLaunchCache cache;
    std::unique_ptr<AgentAvailability> availability;

private:
    QTemporaryDir m_dir;
    QString m_shell;
};

} // namespace qv::test
