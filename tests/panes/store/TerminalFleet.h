#pragma once

#include "panes/store/LiveTerminalSession.h"
#include "panes/store/SessionStore.h"
#include "support/EventLoopWait.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace qv::test {

// A store full of real terminal panes as a long working day leaves it: every pane's shell
// prints a prompt; every other one ignores SIGTERM and keeps a job in a process group of its
// own that ignores SIGHUP and SIGTERM too, so only SIGKILL ends it. The pool of prewarmed
// shells is full.
class TerminalFleet {
public:
    // The prompt comes only once the signals are set up, so that a pane that has printed is
    // as stubborn as it will get. The job inherits the ignored signals when it is forked.
    static constexpr const char* kStubbornShell =
        "#!/bin/sh\n"
        "trap '' HUP TERM\n"
        "set -m\n"
        "sleep 600 &\n"
        "trap - HUP\n"
        "printf 'ready$ '\n"
        "wait\n";
    static constexpr const char* kPlainShell =
        "#!/bin/sh\n"
        "printf 'ready$ '\n"
        "exec sleep 600\n";

    // False when the folder or the shell could not be made. Without `stubborn`, every pane
    // runs the plain shell.
    bool open(int panes, bool stubborn = true)
    {
        if (!m_dir.isValid())
            return false;
        const QStringList shells{m_dir.filePath(QStringLiteral("stubborn-shell")), m_dir.filePath(QStringLiteral("plain-shell"))};
        for (const QString& shell : shells) {
            QFile script(shell);
            if (!script.open(QIODevice::WriteOnly) || script.write(shell == shells[0] ? kStubbornShell : kPlainShell) < 0)
                return false;
            script.close();
            script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        QDir(m_dir.path()).mkpath(QStringLiteral("work"));

        // Every other pane is a stubborn one.
        TerminalSessionServices services = TerminalSessionServices::standard();
        services.loginShell = [shells, stubborn, launches = std::make_shared<int>(0)] {
            return stubborn ? shells[(*launches)++ % 2] : shells[1];
        };
        services.hooks = nullptr;
        SessionStoreServices storeServices{std::make_shared<TerminalSessionFactory>(services), {}, {}};
        store = std::make_unique<SessionStore>(std::nullopt, std::move(storeServices));

        workspace.path = m_dir.filePath(QStringLiteral("work"));
        workspace.icon = QStringLiteral("folder");
        workspace.addedAt = QDateTime::currentDateTimeUtc();
        for (int i = 0; i < panes; ++i)
            if (!store->openTerminal(CodingAgent::shell, workspace))
                return false;
        store->activatePrewarm(workspace);
        return waitFor([&] { return store->prewarmedShellsByWorkspace().value(workspace.id()).size() == 2; }, 20000)
               && waitFor([&] { return allPrinted(); }, 20000);
    }

    static pid_t shellPid(LiveTerminal* terminal)
    {
        TerminalProcess* process =
            static_cast<LiveTerminalSession*>(terminal)->session().terminalView()->terminal()->process();
        return process ? process->shellPid() : -1;
    }

    // A pane whose shell ignores SIGTERM and keeps a job that only SIGKILL ends.
    LiveTerminal* stubbornPane() const
    {
        for (LiveTerminal* terminal : store->sessions()) {
            QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(shellPid(terminal)));
            if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains("stubborn-shell"))
                return terminal;
        }
        return nullptr;
    }

    // Every pane's and pooled shell's pid, which is also its session's id.
    std::vector<pid_t> sessions() const
    {
        std::vector<pid_t> out;
        const auto add = [&](LiveTerminal* terminal) {
            if (shellPid(terminal) > 1)
                out.push_back(shellPid(terminal));
        };
        for (LiveTerminal* terminal : store->sessions())
            add(terminal);
        for (LiveTerminal* shell : store->prewarmedShellsByWorkspace().value(workspace.id()))
            add(shell);
        return out;
    }

    std::unique_ptr<SessionStore> store;
    Workspace workspace;

private:
    bool allPrinted() const
    {
        for (LiveTerminal* terminal : store->sessions())
            if (!terminal->hasReceivedOutput())
                return false;
        return true;
    }

    QTemporaryDir m_dir;
};

} // namespace qv::test
