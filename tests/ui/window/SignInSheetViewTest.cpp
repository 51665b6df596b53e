/*
 * Drives the sign-in sheet's QML with key presses and model calls, then reads back which items are
 * visible and what they say. A stub server answers the login request, AuthStore moves through its
 * sign-in steps, and the sheet model carries that state to the QML loaded in the harness. Tests
 * wait for the store to reach a state first, then let the harness settle before they read the
 * items.
 */
#include "account/AuthStore.h"
#include "account/SignInSheetModel.h"
#include "support/EventLoopWait.h"
#include "support/MemoryCredentialStore.h"
#include "support/StubAccountServer.h"
#include "support/ViewHarness.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTcpSocket>
#include <QTest>
#include <QUrlQuery>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

// A statically linked QML plugin has to be referenced like this, or its module cannot be imported
// at run time. The macro must stay outside any namespace.
Q_IMPORT_QML_PLUGIN(Qv_WindowPlugin)
Q_IMPORT_QML_PLUGIN(Qv_SkillsPlugin)

using namespace qv;
using Step = AuthStore::SignInStep;

namespace {

// The sheet over a real sign-in against the stub service, in both appearances; each step is
// shot to build/view-shots.
struct SignInSheetView : testing::TestWithParam<const char*> {
    // Destruction runs from the bottom up: the harness with its QML goes first, then the sheet,
    // then the store both rely on. The URL list outlives the store, whose browser callback writes
    // to it.
    test::StubAccountServer server;
    QList<QUrl> opened;
    std::unique_ptr<AuthStore> auth;
    std::unique_ptr<SignInSheetModel> sheet;
    test::ViewHarness harness{QSize(640, 420), Qt::gray};

    void SetUp() override
    {
        // The delay holds the sheet in its starting step. Shooting that step settles for 50 ms,
        // which leaves about 350 of the 400 ms before the answer moves it on.
        test::StubAccountServer::Answer slow;
        slow.body = R"({"success":true,"loginSession":"ls"})";
        slow.delayMs = 400;
        server.script("/auth/desktop/login-init", slow);
        AuthStoreEnvironment env;
        env.api = AuthAPI(AuthEnvironment{QUrl(server.url()), QUrl(QStringLiteral("https://quorvantel.one"))});
        env.store = std::make_shared<test::MemoryCredentialStore>();
        // URLs are collected here instead of being handed to a real browser.
        env.browserOpener = [this](const QUrl& url) { opened << url; };
        auth = std::make_unique<AuthStore>(std::move(env));
        auth->setPhase(AuthStore::Phase::signedOut);
        sheet = std::make_unique<SignInSheetModel>(auth.get());
        // The test parameter becomes the theme's property name, so "dark" loads the sheet with
        // Kit.Theme.dark.
        const QByteArray qml = QStringLiteral("import QtQuick\nimport Qv.Kit as Kit\nimport Qv.Window\n"
                                              "SignInSheet { theme: Kit.Theme.%1 }")
                                   .arg(QLatin1String(GetParam()))
                                   .toUtf8();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can use the
        // harness root without checking it.
        ASSERT_TRUE(harness.load(qml, {{QStringLiteral("sheet"), QVariant::fromValue<QObject*>(sheet.get())}}, true))
            << harness.errors().toStdString();
    }

    // Gives an empty string for a missing or hidden item, so comparing with a real text also
    // checks that the item is visible.
    QString text(const char* name) const
    {
        QQuickItem* item = harness.item(name);
        return item && item->isVisible() ? item->property("text").toString() : QString();
    }
    // Visibility in Qt Quick includes the ancestors, so an item inside a hidden block counts as
    // not shown, and so does a missing one.
    bool shows(const char* name) const
    {
        QQuickItem* item = harness.item(name);
        return item && item->isVisible();
    }
    void shoot(const char* step)
    {
        // Lets the scene catch up before the picture is taken. The step and appearance form the
        // name, as in sign-in-sheet-idle-dark.
        harness.settle(50);
        harness.saveShot(QStringLiteral("sign-in-sheet-%1-%2").arg(QLatin1String(step), QLatin1String(GetParam())));
    }
};

} // namespace

TEST_P(SignInSheetView, EachStepShowsItsBlockAndKeysAct)
{
    EXPECT_FALSE(harness.root()->isVisible());
    sheet->setShown(true);
    ASSERT_TRUE(harness.root()->isVisible());
    EXPECT_TRUE(shows("signInPrimary"));
    EXPECT_EQ(harness.item("signInPrimary")->property("title").toString(), "Sign in");
    EXPECT_FALSE(shows("signInError"));
    shoot("idle");

    QTest::keyClick(harness.window(), Qt::Key_Return);
    // Read with no wait in between, so the key press itself must start the sign-in before it
    // returns.
    EXPECT_EQ(auth->signInStep(), Step::starting);
    EXPECT_EQ(text("signInProgressTitle"), "Opening your browser…");
    EXPECT_FALSE(shows("signInReopen"));
    shoot("starting");

    ASSERT_TRUE(test::waitFor([&] { return auth->signInStep() == Step::waitingForBrowser; }));
    harness.settle(20);
    EXPECT_EQ(text("signInProgressTitle"), "Finish signing in in your browser.");
    EXPECT_TRUE(shows("signInReopen"));
    shoot("waiting");

    // Escape during a sign-in drops the attempt but keeps the sheet open, back at its primary
    // button.
    QTest::keyClick(harness.window(), Qt::Key_Escape);
    EXPECT_EQ(auth->phase(), AuthStore::Phase::signedOut);
    EXPECT_TRUE(sheet->shown());
    harness.settle(20);
    EXPECT_TRUE(shows("signInPrimary"));
}

// A long error wraps inside its box, and the primary button reads "Try again".
TEST_P(SignInSheetView, ALongErrorWrapsAboveTheButtons)
{
    // Scripted after SetUp for the same path, so this sign-in meets a 503 instead of the slow
    // success.
    server.script("/auth/desktop/login-init", 503, {});
    sheet->setShown(true);
    sheet->signIn();
    ASSERT_TRUE(test::waitFor([&] { return !auth->isSigningIn(); }));
    ASSERT_EQ(auth->lastErrorText(), QString::fromUtf8(AuthStore::kLoginInitMessage));
    harness.settle(20);
    EXPECT_TRUE(shows("signInError"));
    EXPECT_EQ(harness.item("signInPrimary")->property("title").toString(), "Try again");
    QQuickItem* error = harness.item("signInErrorText");
    QQuickItem* card = harness.item("signInSheetCard");
    ASSERT_TRUE(error && card);
    EXPECT_GT(error->height(), error->property("font").value<QFont>().pointSizeF()) << "more than one line";
    // Maps the text's bounds into the card's coordinates, so its right edge can be compared with
    // the card's width however deeply it is nested.
    const QRectF errorInCard = error->mapRectToItem(card, error->boundingRect());
    EXPECT_LE(errorInCard.right(), card->width());
    EXPECT_LE(harness.item("signInCreateAccount")->mapRectToItem(card, QRectF(0, 0, 1, 1)).bottom(), card->height());
    shoot("error");
}

// Every test above runs once per value, and each value must name a property of Kit.Theme.
INSTANTIATE_TEST_SUITE_P(Appearances, SignInSheetView, testing::Values("dark", "light"));
