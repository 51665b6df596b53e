#pragma once

#include "support/EventLoopWait.h"
#include "support/FileFixtures.h"
#include "support/ViewHarness.h"
#include "terminal/TerminalTestSupport.h"

#include "notifications/AgentRunEventBus.h"
#include "panes/store/LiveTerminalSession.h"
#include "panes/store/SessionStore.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace qv::test {

// A shell that prints READY and waits.
inline QByteArray waitingShell(const char* banner = "READY")
{
    return QByteArray("#!/bin/sh\nprintf '") + banner + "\\n'\nexec sleep 600\n";
}

// A real interactive bash with no profile, prompting "READY> ".
inline QByteArray realBash()
{
    return "#!/bin/sh\nexec env PS1='READY> ' /bin/bash --norc --noprofile -i\n";
}

// A store of live pane sessions over a workspace in a temporary folder, whose terminal
// panes run real processes: each pane's login shell is a script the test writes.
class CanvasStoreFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        workspace.path = dir.filePath(QStringLiteral("project"));
        workspace.icon = QStringLiteral("folder");
        QDir().mkpath(workspace.path);
        // Shells the store opens itself (a split's) print READY and wait.
        const QString pooled = dir.filePath(QStringLiteral("store-shell"));
        writeFile(pooled, waitingShell());
        QFile::setPermissions(pooled, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        SessionStoreServices services;
        services.terminals = factoryFor(pooled);
        store = std::make_unique<SessionStore>(std::nullopt, std::move(services));
    }

    void TearDown() override
    {
        for (LiveTerminal* t : store->sessions())
            t->shutDown(true);
    }

    static std::shared_ptr<TerminalSessionFactory> factoryFor(const QString& shell)
    {
        TerminalSessionServices services = TerminalSessionServices::standard();
        services.loginShell = [shell] { return shell; };
        services.hooks = nullptr;
        return std::make_shared<TerminalSessionFactory>(services);
    }

    // A terminal pane in the store, in no tab yet, whose login shell runs `script`.
    TerminalSession* openPane(const QByteArray& script, const QUuid& id = QUuid::createUuid(),
                              const std::optional<QString>& currentDirectory = std::nullopt)
    {
        const QString shell = dir.filePath(QStringLiteral("shell-%1").arg(m_shells++));
        writeFile(shell, script);
        QFile::setPermissions(shell, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        LiveTerminalLaunch launch;
        launch.agent = CodingAgent::shell;
        launch.workspace = workspace;
        launch.id = id;
        launch.currentDirectory = currentDirectory;
        LiveTerminal* live = store->appendTerminal(factoryFor(shell)->make(launch));
        return qobject_cast<TerminalSession*>(live->sessionObject());
    }

    static bool hasLine(TerminalSession* pane, const QString& text)
    {
        return findLine(pane->terminalView()->terminal()->screen(),
                        [&](const QString& line) { return line.contains(text); }) != INT32_MIN;
    }
    static std::string screenOf(TerminalSession* pane) { return dump(pane->terminalView()->terminal()->screen()); }

    QTemporaryDir dir;
    Workspace workspace;
    std::unique_ptr<SessionStore> store;

private:
    int m_shells = 0;
};

} // namespace qv::test
