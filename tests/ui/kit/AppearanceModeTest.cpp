/*
 * Pins down how the stored appearance text turns into a light or dark look: the raw strings
 * convert both ways, and whatever is not exactly the text light counts as dark. One test works on
 * its own preferences file in a temporary directory, another on the shared standard preferences.
 */
#include "ui/kit/AppearanceMode.h"

#include "base/Preferences.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qv;

TEST(AppearanceMode, RawValuesRoundTripInDeclaredOrder)
{
    ASSERT_EQ(allAppearanceModes(), (QList<AppearanceMode>{AppearanceMode::light, AppearanceMode::dark}));
    for (AppearanceMode mode : allAppearanceModes())
        EXPECT_EQ(appearanceModeFromRaw(rawValue(mode)), mode);
    EXPECT_EQ(rawValue(AppearanceMode::light), QStringLiteral("light"));
    EXPECT_EQ(rawValue(AppearanceMode::dark), QStringLiteral("dark"));
    EXPECT_FALSE(appearanceModeFromRaw(QStringLiteral("Light")).has_value());
}

TEST(AppearanceMode, OnlyExactlyLightSelectsTheLightLook)
{
    QTemporaryDir dir;
    // The directory is declared first, so it is removed after the preferences object is gone.
    Preferences prefs(dir.filePath(QStringLiteral("preferences.json")));
    const QString key = QString::fromLatin1(kAppearanceKey);
    EXPECT_TRUE(prefersDarkAppearance(prefs)) << "missing value";

    const struct {
        // Neither case folding nor trimming takes place, so "Light" and " light" both come out
        // dark.
        const char* stored;
        bool dark;
    } texts[] = {{"light", false}, {"dark", true}, {"Light", true}, {"system", true}, {"", true}, {" light", true}};
    for (const auto& c : texts) {
        prefs.setText(key, QString::fromLatin1(c.stored));
        EXPECT_EQ(prefersDarkAppearance(prefs), c.dark) << c.stored;
    }

    // A value of another type is no text at all, so it counts as missing.
    prefs.setBool(key, false);
    EXPECT_TRUE(prefersDarkAppearance(prefs));
    EXPECT_EQ(prefs.typeOf(key), Preferences::Type::Bool) << "reading must not write";
}

TEST(AppearanceMode, StandardPreferencesAreRead)
{
    const QString key = QString::fromLatin1(kAppearanceKey);
    Preferences::standard().setText(key, QStringLiteral("light"));
    EXPECT_FALSE(prefersDarkAppearance());
    // Removing the key also leaves the shared preferences without it for later tests.
    Preferences::standard().remove(key);
    EXPECT_TRUE(prefersDarkAppearance());
}
