#pragma once

#include "ui/kit/PillButtonLook.h"

#include <QColor>
#include <QEasingCurve>
#include <QFont>
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include "ui/kit/ThemePalette.h"

namespace qv {



// The state and look of one pill button for its QML view (ActionButton.qml): the view feeds
// in what it knows (pointer inside, pressed, enabled, the press spring's progress) and binds
// every colour and metric it draws to the outputs.
class PillButtonStyle : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Kind kind READ kind WRITE setKind NOTIFY changed)
    Q_PROPERTY(Size size READ size WRITE setSize NOTIFY changed)
    Q_PROPERTY(qv::ThemePalette* theme READ theme WRITE setTheme NOTIFY changed)
    Q_PROPERTY(bool fullWidth READ fullWidth WRITE setFullWidth NOTIFY changed)
    // Hover imposed by a parent: undefined (absent), true or false.
    Q_PROPERTY(QVariant hovering READ hovering WRITE setHovering NOTIFY changed)
    Q_PROPERTY(bool pointerInside READ pointerInside WRITE setPointerInside NOTIFY changed)
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY changed)
    Q_PROPERTY(double pressAmount READ pressAmount WRITE setPressAmount NOTIFY changed)

    Q_PROPERTY(bool effectiveHover READ effectiveHover NOTIFY changed)
    Q_PROPERTY(QColor textColor READ textColor NOTIFY changed)
    Q_PROPERTY(QColor fillColor READ fillColor NOTIFY changed)
    Q_PROPERTY(QColor borderColor READ borderColor NOTIFY changed)
    Q_PROPERTY(double borderWidth READ borderWidth NOTIFY changed)
    Q_PROPERTY(double opacity READ opacity NOTIFY changed)
    Q_PROPERTY(double scale READ scale NOTIFY changed)
    Q_PROPERTY(double brightness READ brightness NOTIFY changed)
    Q_PROPERTY(double height READ height NOTIFY changed)
    Q_PROPERTY(double radius READ radius NOTIFY changed)
    Q_PROPERTY(double sidePadding READ sidePadding NOTIFY changed)
    Q_PROPERTY(double fontSize READ fontSize NOTIFY changed)
    Q_PROPERTY(int fontWeight READ fontWeight NOTIFY changed)
    // The system font at fontSize and fontWeight.
    Q_PROPERTY(QFont font READ font NOTIFY changed)
    // The press spring (response 0.12 s, damping fraction 0.85) as an easing curve over
    // pressDuration milliseconds, for a NumberAnimation of pressAmount.
    Q_PROPERTY(QEasingCurve pressEasing READ pressEasing CONSTANT)
    Q_PROPERTY(int pressDuration READ pressDuration CONSTANT)
public:
    enum class Kind { Primary, Secondary };
    Q_ENUM(Kind)
    enum class Size { Row, Regular, Hero };
    Q_ENUM(Size)

    explicit PillButtonStyle(QObject* parent = nullptr);

    Kind kind() const { return m_kind; }
    void setKind(Kind kind);
    Size size() const { return m_size; }
    void setSize(Size size);
    ThemePalette* theme() const { return m_theme; }
    void setTheme(ThemePalette* theme);
    bool fullWidth() const { return m_fullWidth; }
    void setFullWidth(bool fullWidth);
    QVariant hovering() const { return m_hovering; }
    void setHovering(const QVariant& hovering);
    bool pointerInside() const { return m_pointerInside; }
    void setPointerInside(bool inside);
    bool enabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    double pressAmount() const { return m_pressAmount; }
    void setPressAmount(double amount);

    bool effectiveHover() const;
    QColor textColor() const { return look().text; }
    QColor fillColor() const { return look().fill; }
    QColor borderColor() const { return look().border; }
    double borderWidth() const { return look().borderWidth; }
    double opacity() const { return look().opacity; }
    double scale() const { return look().scale; }
    double brightness() const { return look().brightness; }
    double height() const { return metrics().height; }
    double radius() const { return metrics().cornerRadius; }
    double sidePadding() const;
    double fontSize() const { return metrics().fontSize; }
    int fontWeight() const { return look().fontWeight; }
    QFont font() const;
    static QEasingCurve pressEasing();
    static int pressDuration();
    // The spring's step response at `seconds` after the press changed: 0 at the start,
    // settling on 1 (a damping fraction under 1 overshoots very slightly).
    static double pressSpring(double seconds);

    PillButtonLook look() const;
    ActionButtonMetrics metrics() const;

signals:
    void changed();

private:
    template <typename T>
    void assign(T& member, const T& value);

    Kind m_kind = Kind::Primary;
    Size m_size = Size::Regular;
    QPointer<ThemePalette> m_theme;
    bool m_fullWidth = false;
    QVariant m_hovering;
    bool m_pointerInside = false;
    bool m_enabled = true;
    double m_pressAmount = 0;
};

} // namespace qv
