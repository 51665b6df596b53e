#pragma once

// A stand-in for a terminal pane's session that records what its hooks told it and, like a
// pane, publishes run events for them; and a listener on a private runtime folder.

#include "notifications/AgentRunEventBus.h"
#include "support/EventLoopWait.h"
#include "support/FileFixtures.h"
#include "terminal/hooks/AgentHookTarget.h"
#include "terminal/hooks/AgentTitleListener.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

namespace qv::test {

class FakeHookSession : public QObject, public AgentHookTarget {
public:
    explicit FakeHookSession(CodingAgent agent, QUuid id = QUuid::createUuid()) : m_agent(agent), m_id(id) {}

    QObject* hookLifetime() override { return this; }
    QUuid hookPaneID() const override { return m_id; }
    CodingAgent hookAgent() const override { return m_agent; }

    void noteAgentSessionID(const QUuid& id) override { notes << QStringLiteral("session ") + id.toString(QUuid::WithoutBraces); }
    void notePromptSubmitted() override
    {
        notes << QStringLiteral("prompt");
        if (m_runID)
            publish(AgentRunEventKind::inputResolved());
        m_runID = QUuid::createUuid();
    }
    void notePromptTitle(const QString& prompt) override { notes << QStringLiteral("title ") + prompt; }
    void noteNeedsInput(const AgentInputRequest& request) override
    {
        notes << QStringLiteral("needs ") + textValue(request.kind);
        publish(AgentRunEventKind::needsInput(request));
    }
    void noteTurnSettled(AgentRunOutcome outcome, const std::optional<QString>& providerEventID) override
    {
        notes << QStringLiteral("settled ") + textValue(outcome) + QLatin1Char(' ') + providerEventID.value_or(QStringLiteral("-"));
        publish(AgentRunEventKind::settled(outcome));
    }

    QStringList notes;

private:
    void publish(const AgentRunEventKind& kind)
    {
        if (!m_runID)
            m_runID = QUuid::createUuid();
        AgentRunEventBus::shared().events().send(AgentRunEvent{*m_runID, {AgentRunSource::codeTerminal, m_id}, std::nullopt,
                                                               std::nullopt, m_agent.displayName(),
                                                               QDateTime::currentDateTimeUtc(), kind});
    }

    CodingAgent m_agent;
    QUuid m_id;
    std::optional<QUuid> m_runID;
};

// A listener whose runtime folder is a fresh private folder of the test.
struct ListenerFixture {
    QTemporaryDir root;
    QString runtime = root.filePath(QStringLiteral("runtime"));
    AgentTitleListener listener{[this]() -> Expected<QString, QString> {
        QDir().mkpath(runtime);
        ::chmod(QFile::encodeName(runtime).constData(), 0700);
        return runtime;
    }};

    // The token, as only the listener's own header file holds it.
    QByteArray token(const QUuid& paneID) const
    {
        const QByteArray line = readAll(listener.hookFolder() + QLatin1Char('/') + paneID.toString(QUuid::WithoutBraces).toUpper()
                                        + QStringLiteral(".header"));
        return line.mid(line.indexOf(": ") + 2).trimmed();
    }
};

} // namespace qv::test
