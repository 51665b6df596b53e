#pragma once

#include "chat/DictationController.h"

#include "ui/kit/ThemePalette.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace qv {

// What the composer footer's buttons draw in one state; the QML views only bind to it.
struct FooterButtonLook {
    QColor content; // the symbol (send), the square (stop), glyph and word (plan), the bars (voice)
    QColor fill;
    double scale = 1;
    QString symbol;
    QString word;            // the plan toggle's word; empty when it shows its glyph only
    double sidePadding = 0;  // the plan toggle's padding left and right of its label
    QString help;
    QString accessibleName;
    QString accessibleValue;
};

inline constexpr double kFooterHoverScale = 1.06;

FooterButtonLook sendButtonLook(const Palette& palette, bool enabled, bool hovering);
FooterButtonLook stopButtonLook(const Palette& palette, bool hovering);
FooterButtonLook planToggleLook(const Palette& palette, bool on, bool iconOnly, bool hovering);
// `surface` is the colour behind the button: the idle bars read as cut out of the disc.
FooterButtonLook voiceButtonLook(const Palette& palette, DictationController::Phase phase,
                                 const QString& errorMessage, const QColor& surface, bool hovering);

// One footer button's look for QML: set the kind and the state, bind to the outputs.
class FooterButtonStyle : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Kind kind READ kind WRITE setKind NOTIFY changed)
    Q_PROPERTY(qv::ThemePalette* theme READ theme WRITE setTheme NOTIFY changed)
    Q_PROPERTY(bool enabled READ isEnabled WRITE setEnabled NOTIFY changed)
    Q_PROPERTY(bool hovering READ hovering WRITE setHovering NOTIFY changed)
    Q_PROPERTY(bool on READ isOn WRITE setOn NOTIFY changed)
    Q_PROPERTY(bool iconOnly READ iconOnly WRITE setIconOnly NOTIFY changed)
    Q_PROPERTY(QColor contentColor READ contentColor NOTIFY changed)
    Q_PROPERTY(QColor fillColor READ fillColor NOTIFY changed)
    Q_PROPERTY(double scale READ scale NOTIFY changed)
    Q_PROPERTY(QString symbol READ symbol NOTIFY changed)
    Q_PROPERTY(QString word READ word NOTIFY changed)
    Q_PROPERTY(double sidePadding READ sidePadding NOTIFY changed)
    Q_PROPERTY(QString help READ help NOTIFY changed)
    Q_PROPERTY(QString accessibleName READ accessibleName NOTIFY changed)
    Q_PROPERTY(QString accessibleValue READ accessibleValue NOTIFY changed)
public:
    enum class Kind { Send, Stop, Plan };
    Q_ENUM(Kind)

    explicit FooterButtonStyle(QObject* parent = nullptr);

    Kind kind() const { return m_kind; }
    void setKind(Kind kind);
    ThemePalette* theme() const { return m_theme; }
    void setTheme(ThemePalette* theme);
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    bool hovering() const { return m_hovering; }
    void setHovering(bool hovering);
    bool isOn() const { return m_on; }
    void setOn(bool on);
    bool iconOnly() const { return m_iconOnly; }
    void setIconOnly(bool iconOnly);

    const FooterButtonLook& look() const { return m_look; }
    QColor contentColor() const { return m_look.content; }
    QColor fillColor() const { return m_look.fill; }
    double scale() const { return m_look.scale; }
    QString symbol() const { return m_look.symbol; }
    QString word() const { return m_look.word; }
    double sidePadding() const { return m_look.sidePadding; }
    QString help() const { return m_look.help; }
    QString accessibleName() const { return m_look.accessibleName; }
    QString accessibleValue() const { return m_look.accessibleValue; }

signals:
    void changed();

private:
    template <class T> void assign(T& field, const T& value);
    void update();

    Kind m_kind = Kind::Send;
    QPointer<ThemePalette> m_theme;
    bool m_enabled = true;
    bool m_hovering = false;
    bool m_on = false;
    bool m_iconOnly = false;
    FooterButtonLook m_look;
};

} // namespace qv
