#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include "ui/kit/ThemePalette.h"

class QQmlEngine;
class QJSEngine;

namespace qv {

class DesktopAnimationSetting;
class Preferences;


// The theme as views see it (the QML singleton Theme of Qv.Kit).
//
// `palette` is the palette in force: the one the stored appearance ("qvone.appearance")
// selects, following every change of that preference. Views bind their `theme` to it by
// default; a subtree is re-themed by handing it another palette (Theme.dark or Theme.light).
// Also the fonts ("the system font" is Inter, monospace is JetBrains Mono, each falling back
// to the desktop default) and the brand colours.
class Theme : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(qv::ThemePalette* palette READ palette NOTIFY paletteChanged)
    Q_PROPERTY(qv::ThemePalette* dark READ dark CONSTANT)
    Q_PROPERTY(qv::ThemePalette* light READ light CONSTANT)
    Q_PROPERTY(QString appearance READ appearance WRITE setAppearance NOTIFY appearanceChanged)
    Q_PROPERTY(QString systemFontFamily READ systemFontFamily CONSTANT)
    Q_PROPERTY(QString monospaceFontFamily READ monospaceFontFamily CONSTANT)
    Q_PROPERTY(QColor brandAmber READ brandAmber CONSTANT)
    Q_PROPERTY(QColor brandBlue READ brandBlue CONSTANT)
    Q_PROPERTY(QColor brandDeepBlue READ brandDeepBlue CONSTANT)
    Q_PROPERTY(QColor brandIce READ brandIce CONSTANT)
    Q_PROPERTY(QColor brandSky READ brandSky CONSTANT)
    // The desktop asks for no animations: views show their end state at once.
    Q_PROPERTY(bool reduceMotion READ reduceMotion NOTIFY reduceMotionChanged)
public:
    // `animations` is the desktop's animation setting to follow; one of its own when null.
    explicit Theme(Preferences& preferences, QObject* parent = nullptr, DesktopAnimationSetting* animations = nullptr);
    static Theme* create(QQmlEngine*, QJSEngine*);

    ThemePalette* palette() const;
    ThemePalette* dark() const { return m_dark; }
    ThemePalette* light() const { return m_light; }

    // The stored raw value ("dark" when none is stored); writing stores it.
    QString appearance() const;
    void setAppearance(const QString& raw);

    static QString systemFontFamily();
    static QString monospaceFontFamily();

    QColor brandAmber() const;
    QColor brandBlue() const;
    QColor brandDeepBlue() const;
    QColor brandIce() const;
    QColor brandSky() const;

    bool reduceMotion() const;
    DesktopAnimationSetting& animationSetting() { return *m_animations; }

    // Gradient stops for a Gradient: a list of {color, position} maps.
    Q_INVOKABLE QVariantList brandGradientStops(int cycles) const;

    // A font size given in points of the interface (one point per logical pixel, as the
    // layout is measured) as the point size QFont wants at the screen's logical DPI.
    Q_INVOKABLE static double fontPointSize(double interfacePoints);

signals:
    void paletteChanged();
    // Any change of the stored value, including one that keeps the palette (such as "system" to "dark").
    void appearanceChanged();
    void reduceMotionChanged();

private:
    Preferences& m_preferences;
    ThemePalette* m_dark;
    ThemePalette* m_light;
    bool m_isDark;
    DesktopAnimationSetting* m_animations;
};

} // namespace qv
