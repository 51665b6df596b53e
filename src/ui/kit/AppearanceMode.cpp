#include "ui/kit/AppearanceMode.h"

#include "base/Preferences.h"

namespace qv {

QList<AppearanceMode> allAppearanceModes()
{
    return {AppearanceMode::light, AppearanceMode::dark};
}

QString rawValue(AppearanceMode mode)
{
    return mode == AppearanceMode::light ? QStringLiteral("light") : QStringLiteral("dark");
}

std::optional<AppearanceMode> appearanceModeFromRaw(const QString& raw)
{
    for (AppearanceMode mode : allAppearanceModes()) {
        if (rawValue(mode) == raw)
            return mode;
    }
    return std::nullopt;
}

bool appearanceSelectsDark(const std::optional<QString>& stored)
{
    return !(stored && *stored == QLatin1String("light"));
}

bool prefersDarkAppearance(const Preferences& preferences)
{
    return appearanceSelectsDark(preferences.textValue(QString::fromLatin1(kAppearanceKey)));
}

bool prefersDarkAppearance()
{
    return prefersDarkAppearance(Preferences::standard());
}

} // namespace qv
