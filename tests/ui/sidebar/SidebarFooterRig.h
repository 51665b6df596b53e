#pragma once

#include "account/AuthStore.h"
#include "account/CreditStore.h"
#include "app/shell/NewItemResponder.h"
#include "app/shell/UpdateController.h"
#include "app/workspaces/WorkspaceStore.h"
#include "base/Preferences.h"
#include "support/EventLoopWait.h"
#include "support/MemoryCredentialStore.h"
#include "support/StubAccountServer.h"
#include "ui/sidebar/SidebarFooterModel.h"
#include "ui/window/content/ContentView.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace qv::test {

// The footer's model over the real stores it reads: preferences in a temp folder, the
// window's state, an auth store with its credentials in memory, a credit store over the
// stubbed credit service, and an updater.
struct SidebarFooterRig {
    static inline const QDateTime kStart = QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);

    SidebarFooterRig()
    {
        SidebarFooterModel::Environment env;
        env.defaults = &defaults;
        env.auth = &auth;
        env.credits = &creditStore;
        env.updater = &updater;
        env.content = &content;
        footer = std::make_unique<SidebarFooterModel>(env);
    }

    void signIn(const QString& email)
    {
        auth.beginSession({{QStringLiteral("u1"), email, true, {}}, QStringLiteral("at-1"), kStart.addSecs(3600),
                           QStringLiteral("rt-1"), QStringLiteral("fp-1")});
        creditStore.attach(&auth);
    }
    // Starts a refresh answered with the balance after `delayMs`; waits for it when no delay.
    void fetchBalance(qint64 balance, int delayMs = 0)
    {
        StubAccountServer::Answer answer;
        answer.status = 200;
        answer.body = QByteArray(R"({"balance":)") + QByteArray::number(balance) + "}";
        answer.delayMs = delayMs;
        server.script("/credits/balance", answer);
        // The answer may come after this returns, so the flag outlives the call.
        auto done = std::make_shared<bool>(false);
        creditStore.refresh([done] { *done = true; });
        if (delayMs == 0)
            ASSERT_TRUE(waitFor([&] { return *done; }));
    }

    QTemporaryDir dir;
    Preferences defaults{dir.filePath(QStringLiteral("preferences.json"))};
    WorkspaceStore workspaces{dir.filePath(QStringLiteral("data"))};
    NewItemResponder responder;
    NewItemCommands commands{responder};
    ContentView content{[this] {
        ContentView::Environment env;
        env.defaults = &defaults;
        env.workspaces = &workspaces;
        env.newItem = &commands;
        return env;
    }()};
    StubAccountServer server;
    std::shared_ptr<MemoryCredentialStore> credentials = std::make_shared<MemoryCredentialStore>();
    AuthAPI api{AuthEnvironment{QUrl(server.url()), QUrl(QStringLiteral("https://quorvantel.one"))}};
    AuthStore auth{[this] {
        AuthStoreEnvironment env;
        env.api = api;
        env.store = credentials;
        env.now = [] { return kStart; };
        return env;
    }()};
    CreditStore creditStore{api};
    UpdateController updater{true};
    std::unique_ptr<SidebarFooterModel> footer;
};

} // namespace qv::test
