// The sidebar footer's rows over the real account, credit and update stores: the credit
// tiers and tooltips, the update row, the account chip signed in and out, the appearance
// switch and the settings button.
#include "SidebarFooterRig.h"

#include <QLocale>

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace qv;

namespace {

// The locale of one test, put back afterwards.
struct LocaleScope {
    // `m_saved` is already filled when this body runs: members are initialised first, and a
    // default-constructed `QLocale` copies the current default. Saving after `setDefault` would
    // store the new locale and restore nothing.
    explicit LocaleScope(QLocale locale) { QLocale::setDefault(locale); }
    ~LocaleScope() { QLocale::setDefault(m_saved); }
    QLocale m_saved;
};

// With `purchased` left at 0 the tooltip has no carry-forward part, so most rows need only the
// balance.
CreditBalance credits(qint64 balance, qint64 purchased = 0)
{
    CreditBalance b;
    b.balance = balance;
    b.purchasedBalance = purchased;
    return b;
}

TEST(SidebarFooterText, TiersColourTheBalanceFromTheirLowerBoundUp)
{
    struct Row {
        qint64 balance;
        const char* foreground;
        const char* fill;
        double opacity;
    };
    // The rows sit on both sides of each bound: 500 is still neutral and 499 a warning, 50 is
    // still a warning and 49 critical. Zero and negative balances stay in the lowest tier. The
    // coloured tiers use one colour name for text and fill, told apart by the 0.14 opacity.
    for (const Row& row : {Row{500, "textSecondary", "chipFill", 1.0}, Row{1'000'000, "textSecondary", "chipFill", 1.0},
                           Row{499, "warning", "warning", 0.14}, Row{50, "warning", "warning", 0.14},
                           Row{49, "statusFailed", "statusFailed", 0.14}, Row{0, "statusFailed", "statusFailed", 0.14},
                           Row{-20, "statusFailed", "statusFailed", 0.14}}) {
        SCOPED_TRACE(row.balance);
        EXPECT_EQ(SidebarFooterText::creditBalanceForeground(row.balance), QLatin1String(row.foreground));
        EXPECT_EQ(SidebarFooterText::creditBalanceFill(row.balance),
                  (SidebarFooterText::CreditFill{QLatin1String(row.fill), row.opacity}));
    }
}

TEST(SidebarFooterText, TheTooltipFollowsTheTierInTheLocalesGrouping)
{
    LocaleScope english(QLocale(QLocale::English, QLocale::UnitedStates));
    struct Row {
        std::optional<CreditBalance> snapshot;
        std::optional<QString> lastError;
        bool signedIn;
        QString expected;
    };
    // The rows fix an order of precedence: a held balance wins over an error, an error over the
    // loading text, and the sign-in hint comes when there is neither balance nor session. Within
    // the critical tier the wording splits again, so 12 is "almost out" while 0 and -3 are both
    // "out".
    const QList<Row> rows = {
        {credits(1250, 200), {}, true, "1,250 credits · 200 purchased carry forward"},
        {credits(800), {}, true, "800 credits"},
        {credits(800, 300), {}, true, "800 credits · 300 purchased carry forward"},
        {credits(120), {}, true, "120 credits left this cycle."},
        {credits(50), {}, true, "50 credits left this cycle."},
        {credits(12), {}, true, "Almost out of credits: 12 left this cycle."},
        {credits(0), {}, true, "You're out of credits for this cycle."},
        {credits(-3), {}, true, "You're out of credits for this cycle."},
        {std::nullopt, {}, true, "Credits load with your session."},
        {std::nullopt, QString("Credits are unavailable."), true, "Credits are unavailable."},
        {std::nullopt, QString(), true, ""}, // an empty error is still the error
        {std::nullopt, {}, false, "Sign in to see your credits."},
        // A held balance keeps its tier tooltip after a failed refresh.
        {credits(800), QString("Credits are unavailable."), true, "800 credits"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.expected.toStdString());
        EXPECT_EQ(SidebarFooterText::creditHelpText(row.snapshot, row.lastError, row.signedIn), row.expected);
    }
    EXPECT_EQ(credits(1'234'567).formattedBalance(), QStringLiteral("1,234,567"));
    // This scope is nested in the English one. Destruction runs in reverse, so the German scope
    // puts English back first and the English scope then restores the locale from before the test.
    LocaleScope german(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(credits(1'234'567).formattedBalance(), QStringLiteral("1.234.567"));
    // Both numbers in the sentence must follow the current default locale, while the wording
    // itself stays English.
    EXPECT_EQ(SidebarFooterText::creditHelpText(credits(1'234'567, 2500), {}, true),
              QStringLiteral("1.234.567 credits · 2.500 purchased carry forward"));
}

TEST(SidebarFooterText, TheDisplayNameIsTheCapitalisedLocalPart)
{
    struct Row {
        const char* email;
        const char* name;
    };
    // Only the first letter changes, so "x.y" becomes "X.y" and not "X.Y". Text without an @ is
    // taken whole, and an empty address gives an empty name.
    for (const Row& row : {Row{"ada@example.com", "Ada"}, Row{"x.y@example.com", "X.y"}, Row{"nobody", "Nobody"},
                           Row{"", ""}}) {
        AuthUser user;
        user.email = QString::fromLatin1(row.email);
        EXPECT_EQ(user.displayName(), QLatin1String(row.name));
    }
}

// Each test gets a fresh rig, with its own folder, server and stores. The rig declares `footer`
// last, so it is destroyed before the stores it points to.
class SidebarFooter : public ::testing::Test, protected test::SidebarFooterRig {};

// Nobody signed in is a working window: the chip says so instead of claiming a sign-in.
TEST_F(SidebarFooter, SignedOutTheChipAndTheCreditDashSaySo)
{
    EXPECT_EQ(footer->accountName(), QStringLiteral("Not signed in"));
    EXPECT_EQ(footer->avatarInitial(), QStringLiteral("?"));
    EXPECT_EQ(footer->accountHelp(), QString());
    // Without a balance the row takes the "dash" form, which has its own faint text colour instead
    // of a tier's.
    EXPECT_EQ(footer->creditForm(), QStringLiteral("dash"));
    EXPECT_EQ(footer->creditText(), QStringLiteral("—"));
    EXPECT_EQ(footer->creditForeground(), QStringLiteral("textFaint"));
    EXPECT_EQ(footer->creditFill(), QStringLiteral("chipFill"));
    EXPECT_EQ(footer->creditHelp(), QStringLiteral("Sign in to see your credits."));

    signIn(QStringLiteral("ada@example.com"));
    EXPECT_EQ(footer->accountName(), QStringLiteral("Ada"));
    EXPECT_EQ(footer->avatarInitial(), QStringLiteral("A"));
    EXPECT_EQ(footer->accountHelp(), QStringLiteral("ada@example.com"));
    // Signing in alone brings no balance here, so the help moves from the sign-in hint to the
    // loading text.
    EXPECT_EQ(footer->creditHelp(), QStringLiteral("Credits load with your session."));
}

// Relaunched with a session whose token is due: the credits wait on the refresh, and their
// help says so until it ends.
TEST_F(SidebarFooter, TheCreditsSaySigningYouBackInUntilTheRefreshEnds)
{
    // The rig's clock stands still at `kStart`, so this token has 60 seconds left. That is close
    // enough to expiry for `restore` to refresh it first.
    ASSERT_TRUE(credentials->save({{QStringLiteral("u1"), QStringLiteral("ada@example.com"), true, {}}, QStringLiteral("at-old"),
                                   kStart.addSecs(60), QStringLiteral("rt-1"), QStringLiteral("fp-1")}));
    const QJsonObject tokens{{"accessToken", "at-2"}, {"expiresIn", 3600}};
    // The answer is held back for 400 ms, which keeps the signing-in state open long enough for
    // the checks below.
    server.script("/auth/desktop/refresh",
                  {200, QJsonDocument(QJsonObject{{"success", true}, {"tokens", tokens}}).toJson(QJsonDocument::Compact), {}, 400});
    server.script("/auth/me", 200, R"({"user":{"id":"u1","email":"ada@example.com","emailVerified":true}})");
    // Attached before `restore`, so the change that starts the waiting state is counted too.
    QSignalSpy changes(footer.get(), &SidebarFooterModel::creditsChanged);
    auth.restore({});
    // If no refresh were running, the wait below would return at once and the test would prove
    // nothing.
    ASSERT_TRUE(auth.signingBackIn());
    EXPECT_EQ(footer->accountName(), QStringLiteral("Ada")) << "the account shows at once";
    EXPECT_EQ(footer->creditHelp(), QStringLiteral("Signing you back in"));
    ASSERT_TRUE(test::waitFor([&] { return !auth.signingBackIn(); }));
    // One change is due when the refresh starts and one when it ends. More are allowed, since
    // other account updates may also touch the credits.
    EXPECT_GE(changes.count(), 2);
    EXPECT_EQ(footer->creditHelp(), QStringLiteral("Credits load with your session."));
}

TEST_F(SidebarFooter, TheCreditRowShowsLoadingThenTheBalanceInItsTier)
{
    LocaleScope german(QLocale(QLocale::German, QLocale::Germany));
    signIn(QStringLiteral("x.y@example.com"));
    EXPECT_EQ(footer->avatarInitial(), QStringLiteral("X"));
    EXPECT_EQ(footer->accountName(), QStringLiteral("X.y"));

    // With a delay, `fetchBalance` returns while the request is still running, which makes the
    // loading form visible. The later call without a delay waits for its answer.
    fetchBalance(1234567, 200);
    EXPECT_EQ(footer->creditForm(), QStringLiteral("loading"));
    EXPECT_EQ(footer->creditHelp(), QStringLiteral("Credits load with your session."));
    ASSERT_TRUE(test::waitFor([&] { return !creditStore.isLoading(); }));
    EXPECT_EQ(footer->creditForm(), QStringLiteral("balance"));
    EXPECT_EQ(footer->creditText(), QStringLiteral("1.234.567"));
    EXPECT_EQ(footer->creditTierName(), QStringLiteral("ample"));

    // One below the bound of 50, so the row has to drop straight from ample to critical when the
    // new balance replaces the old.
    fetchBalance(49);
    EXPECT_EQ(footer->creditTierName(), QStringLiteral("critical"));
    EXPECT_EQ(footer->creditForeground(), QStringLiteral("statusFailed"));
    EXPECT_DOUBLE_EQ(footer->creditFillOpacity(), 0.14);

    // A click opens settings even while the balance is missing.
    creditStore.reset();
    // The session is still there; dropping the balance alone is enough to bring the dash back.
    EXPECT_EQ(footer->creditForm(), QStringLiteral("dash"));
    footer->openSettings();
    EXPECT_TRUE(footer->settingsOn());
}

TEST_F(SidebarFooter, TheUpdateRowShowsOnlyWhileAnUpdateIsReady)
{
    using State = UpdateController::State;
    // All four states other than ready are tried, including a running download: the row must wait
    // until the update can be installed.
    for (const State state : {State::idle, State::checking, State::downloading, State::failed}) {
        updater.setState(state);
        EXPECT_FALSE(footer->updateShown());
    }
    int changes = 0;
    // Connected after the loop, so only the two ready states below are counted.
    QObject::connect(footer.get(), &SidebarFooterModel::updateChanged, [&] { ++changes; });
    updater.setState(State::readyToInstall, QStringLiteral("2.4.0"));
    ASSERT_TRUE(footer->updateShown());
    EXPECT_EQ(footer->updateTitle(), QStringLiteral("Update"));
    EXPECT_EQ(footer->updateLabel(), QStringLiteral("2.4.0"));
    EXPECT_EQ(footer->updateHelp(), QStringLiteral("Restart to update to 2.4.0"));
    EXPECT_EQ(footer->updateAccessibilityLabel(), QStringLiteral("Update available"));
    EXPECT_EQ(footer->updateAccessibilityValue(), QStringLiteral("Version 2.4.0 ready to install"));
    // The state stays the same and only the version differs. This must still be announced, or the
    // row would go on offering 2.4.0.
    updater.setState(State::readyToInstall, QStringLiteral("2.4.1"));
    EXPECT_TRUE(footer->updateShown());
    EXPECT_EQ(footer->updateHelp(), QStringLiteral("Restart to update to 2.4.1"));
    // One change for the row appearing and one for the new version.
    EXPECT_EQ(changes, 2);
}

TEST_F(SidebarFooter, NotchBadgeAppearanceAndSettingsButton)
{
    struct Badge {
        bool enabled;
        bool setupPending;
        const char* badge;
        const char* help;
    };
    // Being switched off wins over a pending setup, so "setup" appears only when push-to-talk is
    // enabled. The help text depends on the switch alone.
    for (const Badge& row : {Badge{false, false, "off", "Fn push-to-talk is off in Settings."},
                             Badge{false, true, "off", "Fn push-to-talk is off in Settings."},
                             Badge{true, false, "fn", "Press Fn anywhere to dictate."},
                             Badge{true, true, "setup", "Press Fn anywhere to dictate."}}) {
        // Both values are set for every row, so no row depends on what the one before it left
        // behind.
        footer->setFnPushToTalkEnabled(row.enabled);
        footer->setFnSetupPending(row.setupPending);
        EXPECT_EQ(footer->notchBadge(), QLatin1String(row.badge));
        // Only the ending is fixed here; the text before it is left open.
        EXPECT_TRUE(footer->notchHelp().endsWith(QLatin1String(row.help)));
    }

    struct Look {
        std::optional<QString> stored;
        const char* icon;
        const char* help;
        const char* afterClick;
    };
    // The icon shows the current look and the help names the other one. A missing value and the
    // unknown "auto" both count as dark, so a click on either stores "light".
    for (const Look& row : {Look{std::nullopt, "moon.fill", "Switch to Light", "light"},
                            Look{QString("dark"), "moon.fill", "Switch to Light", "light"},
                            Look{QString("light"), "sun.max.fill", "Switch to Dark", "dark"},
                            Look{QString("auto"), "moon.fill", "Switch to Light", "light"}}) {
        if (row.stored)
            defaults.setText(QStringLiteral("qvone.appearance"), *row.stored);
        else
            defaults.remove(QStringLiteral("qvone.appearance"));
        EXPECT_EQ(footer->appearanceIcon(), QLatin1String(row.icon));
        EXPECT_EQ(footer->appearanceHelp(), QLatin1String(row.help));
        footer->toggleAppearance();
        // A missing value becomes an empty string, which matches no row, so a click that stores
        // nothing fails.
        EXPECT_EQ(defaults.textValue(QStringLiteral("qvone.appearance")).value_or(QString()), QLatin1String(row.afterClick));
    }

    // Starting from a page other than settings gives `leaveSettings` a definite place to return
    // to.
    content.setRoute(AppRoute::to(AppDestination::plugins));
    EXPECT_FALSE(footer->settingsOn());
    footer->openSettings();
    EXPECT_TRUE(footer->settingsOn());
    footer->openSettings(); // already there: the way back stays the page
    content.leaveSettings();
    // Had the second `openSettings` remembered the current route, the way back would lead to
    // settings itself and not to the plugins page.
    EXPECT_EQ(content.route(), AppRoute::to(AppDestination::plugins));
}

} // namespace
