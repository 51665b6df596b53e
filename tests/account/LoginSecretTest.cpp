#include "account/AuthAPI.h"
#include "terminal/LocalProcessTerminal.h"
#include "terminal/TerminalTestSupport.h"
#include "terminal/session/TerminalLaunch.h"

#include <gtest/gtest.h>

using namespace qv;

// The signing key leaves the app's environment at start, and a shell pane, whose
// environment is the app's under the login shell's, never sees it, even when the login
// profile exports it; nor the focus token a launcher gave the app.
TEST(LoginSecret, AShellPaneNeverInheritsTheSigningKey)
{
    qputenv("XDG_ACTIVATION_TOKEN", "from-the-launcher");
    qputenv("QVONE_DESKTOP_LOGIN_SECRET", "k3y");
    AuthAPI::captureDesktopLoginSecret();
    EXPECT_EQ(AuthAPI::desktopLoginSecret(), QByteArray("k3y"));
    EXPECT_FALSE(qEnvironmentVariableIsSet("QVONE_DESKTOP_LOGIN_SECRET"));

    const QStringList environment = TerminalLaunch::layeredEnvironment(
        LocalProcessTerminal::standardEnvironment(QStringLiteral("xterm-256color"), true),
        {QStringLiteral("QVONE_DESKTOP_LOGIN_SECRET=from-profile"), QStringLiteral("XDG_ACTIVATION_TOKEN=from-profile"),
         QStringLiteral("PATH=/usr/bin:/bin")},
        TerminalLaunch::sessionEnvironment(QStringLiteral("0;15")));
    LocalProcessTerminal shell;
    ASSERT_TRUE(shell.startProcess(QStringLiteral("/bin/sh"),
                                   {QStringLiteral("-c"), QStringLiteral("echo \"seen=$(env | grep -c '^QVONE_DESKTOP_LOGIN_SECRET=\\|^XDG_ACTIVATION_TOKEN=')"
                                                                         " path=$(env | grep -c '^PATH=')\"; read line")},
                                   environment));
    ASSERT_TRUE(test::waitFor([&] { return !test::findLineStartingWith(shell, "seen=").isEmpty(); }))
        << test::dump(shell.screen());
    EXPECT_EQ(test::findLineStartingWith(shell, "seen="), QStringLiteral("seen=0 path=1"));
    qunsetenv("XDG_ACTIVATION_TOKEN");
}
