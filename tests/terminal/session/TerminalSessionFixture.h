#pragma once

// A terminal session on real pseudo-terminals, with stand-in agent tools in a private folder,
// a launch cache that knows them and the test's own clock, shell and listener.

#include "notifications/AgentRunEventBus.h"
#include "support/EventLoopWait.h"
#include "terminal/LocalProcessTerminal.h"
#include "terminal/agents/AgentLaunchCache.h"
#include "terminal/hooks/AgentTitleListener.h"
#include "terminal/session/ManualTimerSource.h"
#include "terminal/session/TerminalSession.h"
#include "ui/kit/TerminalChrome.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace qv::test {

// A stand-in agent tool: it records its arguments, then behaves as QV_TOOL_MODE says.
inline constexpr const char* kToolScript = R"(#!/bin/sh
name=$(basename "$0")
printf '%s\0' "$@" > "$QV_TEST_OUT/$name.argv"
case "$QV_TOOL_MODE" in
exit) exit 0 ;;
wait)
  printf 'ready> '
  read -r code
  exit "$code" ;;
paste|keys)
  stty raw -echo
  [ "$QV_TOOL_MODE" = paste ] && printf '\033[?2004h'
  sleep 0.4
  printf 'ready> '
  exec cat > "$QV_TEST_OUT/$name.input" ;;
*) exec sleep 60 ;;
esac
)";

class TerminalSessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        QDir root(m_dir.path());
        for (const char* sub : {"work", "bin", "out", "zdot"})
            ASSERT_TRUE(root.mkpath(QString::fromLatin1(sub)));
        QFile(root.filePath("zdot/.zshrc")).open(QIODevice::WriteOnly); // no first-run wizard
        for (const char* tool : {"claude", "codex", "gemini", "dsh"}) {
            const QString path = root.filePath(QStringLiteral("bin/") + QString::fromLatin1(tool));
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(kToolScript);
            f.close();
            f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        setToolMode(QStringLiteral("quiet"));
    }

    void TearDown() override
    {
        for (auto& session : m_sessions)
            session->shutdown(true);
        m_sessions.clear();
    }

    QString path(const QString& relative) const { return QDir(m_dir.path()).filePath(relative); }

    void setToolMode(const QString& mode, const QStringList& extra = {})
    {
        QHash<CodingAgent, QString> tools;
        tools.insert(CodingAgent::claude, path("bin/claude"));
        tools.insert(CodingAgent::codex, path("bin/codex"));
        tools.insert(CodingAgent::gemini, path("bin/gemini"));
        tools.insert(CodingAgent::deepseek, path("bin/dsh"));
        m_cache.store(tools, QStringList{"QV_TEST_OUT=" + path("out"), "QV_TOOL_MODE=" + mode} + extra);
    }

    TerminalSessionServices services()
    {
        TerminalSessionServices s;
        s.timers = m_manualTime ? static_cast<SessionTimerSource*>(&m_timers) : &SessionTimerSource::system();
        s.loginShell = [this] { return m_shell; };
        s.launchCache = &m_cache;
        s.hooks = m_hooks;
        s.chrome = [this]() -> const TerminalChrome& { return *m_chrome; };
        s.isAutopilotDriving = [this](const QUuid& id) { return m_driven.contains(id); };
        return s;
    }

    TerminalSession& open(CodingAgent agent, const std::optional<QString>& prompt = {}, int ordinal = 1,
        const std::optional<QString>& directory = {}, double fontSize = 13)
    {
        Workspace workspace;
        workspace.path = m_workspacePath.isEmpty() ? path("work") : m_workspacePath;
        m_sessions.push_back(std::make_unique<TerminalSession>(agent, workspace, prompt, std::nullopt, ordinal,
            QUuid::createUuid(), directory, std::nullopt, AgentRunEventBus::shared(), fontSize, services()));
        return *m_sessions.back();
    }

    // What a stand-in wrote to out/<file>, once it has written anything.
    QByteArray waitForFile(const QString& file, int timeoutMs = 10000)
    {
        const QString p = path("out/" + file);
        QByteArray content;
        test::waitFor([&] {
            QFile f(p);
            if (f.open(QIODevice::ReadOnly))
                content = f.readAll();
            return !content.isEmpty();
        }, timeoutMs);
        return content;
    }

    QStringList argvOf(const QString& tool)
    {
        const QByteArray raw = waitForFile(tool + ".argv");
        QStringList argv;
        for (const QByteArray& part : raw.split('\0'))
            argv << QString::fromUtf8(part);
        if (!argv.isEmpty())
            argv.removeLast(); // after the last terminator
        return argv;
    }

    static QString screenText(TerminalSession& session)
    {
        const TerminalScreen& screen = session.terminalView()->terminal()->screen();
        QString text;
        for (int row = 0; row < screen.rows(); ++row)
            text += screen.lineText(row) + QLatin1Char('\n');
        return text;
    }

    QTemporaryDir m_dir;
    AgentLaunchCache m_cache;
    test::ManualTimerSource m_timers;
    bool m_manualTime = false;
    QString m_shell = QStringLiteral("/bin/sh");
    AgentTitleListener* m_hooks = nullptr;
    QSet<QUuid> m_driven; // the panes the autopilot drives
    QString m_workspacePath; // empty: work/
    const TerminalChrome* m_chrome = &TerminalChrome::dark();
    std::vector<std::unique_ptr<TerminalSession>> m_sessions;
};


} // namespace qv::test
