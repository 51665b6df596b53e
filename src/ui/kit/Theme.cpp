#include "ui/kit/Theme.h"

#include "base/Preferences.h"
#include "ui/kit/AppearanceMode.h"
#include "ui/kit/BrandColors.h"
#include "ui/kit/DesktopAnimationSetting.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/ThemePalette.h"

#include <QVariantMap>

namespace qv {

Theme::Theme(Preferences& preferences, QObject* parent, DesktopAnimationSetting* animations)
    : QObject(parent)
    , m_preferences(preferences)
    , m_dark(new ThemePalette(Palette::dark(), this))
    , m_light(new ThemePalette(Palette::light(), this))
    , m_isDark(prefersDarkAppearance(preferences))
    , m_animations(animations ? animations : new DesktopAnimationSetting(this))
{
    connect(m_animations, &DesktopAnimationSetting::changed, this, &Theme::reduceMotionChanged);
    connect(&m_preferences, &Preferences::changed, this, [this](const QString& key) {
        if (key != QLatin1String(kAppearanceKey))
            return;
        const bool dark = prefersDarkAppearance(m_preferences);
        if (dark != m_isDark) {
            m_isDark = dark;
            emit paletteChanged();
        }
        emit appearanceChanged();
    });
}

Theme* Theme::create(QQmlEngine*, QJSEngine*)
{
    return new Theme(Preferences::standard(), nullptr, &DesktopAnimationSetting::shared());
}

bool Theme::reduceMotion() const
{
    return !m_animations->animationsEnabled();
}

ThemePalette* Theme::palette() const
{
    return m_isDark ? m_dark : m_light;
}

QString Theme::appearance() const
{
    return m_preferences.textValue(QString::fromLatin1(kAppearanceKey)).value_or(QStringLiteral("dark"));
}

void Theme::setAppearance(const QString& raw)
{
    m_preferences.setText(QString::fromLatin1(kAppearanceKey), raw);
}

QString Theme::systemFontFamily()
{
    return qv::systemFontFamily();
}

QString Theme::monospaceFontFamily()
{
    return qv::monospaceFontFamily();
}

QColor Theme::brandAmber() const { return qv::brandAmber(); }
QColor Theme::brandBlue() const { return qv::brandBlue(); }
QColor Theme::brandDeepBlue() const { return qv::brandDeepBlue(); }
QColor Theme::brandIce() const { return qv::brandIce(); }
QColor Theme::brandSky() const { return qv::brandSky(); }

QVariantList Theme::brandGradientStops(int cycles) const
{
    QVariantList list;
    for (const BrandGradientStop& stop : qv::brandGradientStops(cycles))
        list.append(QVariantMap{{QStringLiteral("color"), stop.color}, {QStringLiteral("position"), stop.location}});
    return list;
}

double Theme::fontPointSize(double interfacePoints)
{
    return qv::fontPointSize(interfacePoints);
}

} // namespace qv
