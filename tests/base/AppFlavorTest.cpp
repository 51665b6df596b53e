#include "base/AppFlavor.h"
#include "base/BundleSettings.h"
#include "base/Preferences.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qv;

namespace {

struct FlavorCase {
    const char* name;
    QVariant bundle;
    std::optional<QString> env;
    AppFlavor::Value expected;
};

} // namespace

TEST(AppFlavor, ResolutionOrder)
{
    const FlavorCase cases[] = {
        {"nothing set", QVariant(), std::nullopt, AppFlavor::standard},
        {"bundle dev beats env performance", QStringLiteral("dev"), QStringLiteral("performance"), AppFlavor::dev},
        {"bundle performance", QStringLiteral("performance"), std::nullopt, AppFlavor::performance},
        {"bundle standard beats env dev", QStringLiteral("standard"), QStringLiteral("dev"), AppFlavor::standard},
        {"capital bundle falls through to env", QStringLiteral("Dev"), QStringLiteral("dev"), AppFlavor::dev},
        {"capital bundle and no env", QStringLiteral("Dev"), std::nullopt, AppFlavor::standard},
        {"bundle with spaces is not trimmed", QStringLiteral(" dev"), std::nullopt, AppFlavor::standard},
        {"bundle of another type falls through", QVariant(true), QStringLiteral("dev"), AppFlavor::dev},
        {"env dev", QVariant(), QStringLiteral("dev"), AppFlavor::dev},
        {"env performance", QVariant(), QStringLiteral("performance"), AppFlavor::performance},
        {"env capitals are standard", QVariant(), QStringLiteral("DEV"), AppFlavor::standard},
        {"env empty is standard", QVariant(), QStringLiteral(""), AppFlavor::standard},
        {"env misspelt is standard", QVariant(), QStringLiteral("devv"), AppFlavor::standard},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AppFlavor::resolve(c.bundle, c.env).value(), c.expected) << c.name;
}

TEST(AppFlavor, RawValuesTitlesAndFolders)
{
    struct Row { AppFlavor::Value f; const char* raw; const char* title; std::optional<QString> folder; };
    const Row rows[] = {
        {AppFlavor::standard, "standard", "Quorvantel One", QStringLiteral("QuorvantelOne")},
        {AppFlavor::dev, "dev", "Quorvantel One Dev", QStringLiteral("QuorvantelOne-Dev")},
        {AppFlavor::performance, "performance", "Quorvantel One Performance", std::nullopt},
    };
    for (const auto& r : rows) {
        const AppFlavor f(r.f);
        EXPECT_EQ(f.rawValue(), QLatin1String(r.raw));
        EXPECT_EQ(AppFlavor::fromRawValue(QLatin1String(r.raw)), f);
        EXPECT_EQ(f.windowTitle(), QLatin1String(r.title));
        EXPECT_EQ(f.dataFolderName(), r.folder);
    }
}

TEST(AppFlavor, SupportDirectoryFollowsXdgDataHomeAndRefusesPerformance)
{
    const QString base = qEnvironmentVariable("XDG_DATA_HOME");
    EXPECT_EQ(AppFlavor(AppFlavor::standard).supportDirectory().value(), base + QStringLiteral("/QuorvantelOne"));
    EXPECT_EQ(AppFlavor(AppFlavor::dev).supportDirectory().value(), base + QStringLiteral("/QuorvantelOne-Dev"));
    const auto perf = AppFlavor(AppFlavor::performance).supportDirectory();
    ASSERT_FALSE(perf.has_value());
    EXPECT_EQ(perf.error().message, QStringLiteral("Performance flavor requires the non-distributable harness build"));

    // A relative XDG_DATA_HOME is invalid by the XDG rules and falls back to ~/.local/share.
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", "relative/path");
    EXPECT_EQ(AppFlavor(AppFlavor::standard).supportDirectory().value(),
              QDir::homePath() + QStringLiteral("/.local/share/QuorvantelOne"));
    qputenv("XDG_DATA_HOME", saved);
    // Reading the folder never creates it.
    EXPECT_FALSE(QFileInfo::exists(base + QStringLiteral("/QuorvantelOne")));
}

TEST(AppFlavor, SwitchRule)
{
    struct Row { const char* name; AppFlavor::Value f; std::optional<QString> env; std::optional<bool> def; bool on; };
    const Row rows[] = {
        {"env 1", AppFlavor::dev, QStringLiteral("1"), false, true},
        {"env TRUE in capitals, dev", AppFlavor::dev, QStringLiteral("TRUE"), std::nullopt, true},
        {"env Yes", AppFlavor::performance, QStringLiteral("Yes"), std::nullopt, true},
        {"env on is off even in standard", AppFlavor::standard, QStringLiteral("on"), true, false},
        {"env empty", AppFlavor::standard, QStringLiteral(""), true, false},
        {"env 0", AppFlavor::standard, QStringLiteral("0"), std::nullopt, false},
        {"env ' yes' with a space", AppFlavor::standard, QStringLiteral(" yes"), std::nullopt, false},
        {"env 2", AppFlavor::standard, QStringLiteral("2"), std::nullopt, false},
        {"default false in standard", AppFlavor::standard, std::nullopt, false, false},
        {"default true in dev", AppFlavor::dev, std::nullopt, true, true},
        {"nothing: standard on", AppFlavor::standard, std::nullopt, std::nullopt, true},
        {"nothing: dev off", AppFlavor::dev, std::nullopt, std::nullopt, false},
        {"nothing: performance off", AppFlavor::performance, std::nullopt, std::nullopt, false},
    };
    for (const auto& r : rows)
        EXPECT_EQ(AppFlavor::resolveSwitch(r.f, r.env, r.def), r.on) << r.name;
}

TEST(AppFlavor, FeatureSwitchReadsEnvironmentAndTypedDefaultsEachTime)
{
    QTemporaryDir dir;
    Preferences prefs(dir.filePath(QStringLiteral("preferences.json")));
    const QString key = QStringLiteral("qvone.globalFn");
    const bool flavourDefault = AppFlavor::current() == AppFlavor::standard;
    qunsetenv("QVONE_TEST_SWITCH");

    EXPECT_EQ(AppFlavor::featureSwitch("QVONE_TEST_SWITCH", key, prefs), flavourDefault);
    // Text is not a boolean default: the flavour still decides.
    prefs.setText(key, QStringLiteral("yes"));
    EXPECT_EQ(AppFlavor::featureSwitch("QVONE_TEST_SWITCH", key, prefs), flavourDefault);
    prefs.setBool(key, !flavourDefault);
    EXPECT_EQ(AppFlavor::featureSwitch("QVONE_TEST_SWITCH", key, prefs), !flavourDefault);
    qputenv("QVONE_TEST_SWITCH", flavourDefault ? "1" : "0");
    EXPECT_EQ(AppFlavor::featureSwitch("QVONE_TEST_SWITCH", key, prefs), flavourDefault);
    qunsetenv("QVONE_TEST_SWITCH");
}

TEST(BundleSettings, TextOnlyWhenText)
{
    const auto s = BundleSettings::fromJson(R"({"QVOneFlavor":"dev","QVOneOther":3})");
    EXPECT_EQ(s.text(QStringLiteral("QVOneFlavor")), QStringLiteral("dev"));
    EXPECT_FALSE(s.text(QStringLiteral("QVOneOther")).has_value());
    EXPECT_FALSE(s.value(QStringLiteral("QVOneMissing")).isValid());
    EXPECT_FALSE(BundleSettings::fromJson("not json").value(QStringLiteral("QVOneFlavor")).isValid());
    // The compiled-in settings parse; the version is always there.
    EXPECT_TRUE(BundleSettings::main().text(QStringLiteral("CFBundleShortVersionString")).has_value());
}
