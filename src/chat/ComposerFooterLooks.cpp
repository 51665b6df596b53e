#include "chat/ComposerFooterLooks.h"

#include "chat/VoiceControlsRules.h"
#include "ui/kit/ThemePalette.h"

namespace qv {

FooterButtonLook sendButtonLook(const Palette& palette, bool enabled, bool hovering)
{
    FooterButtonLook look;
    look.content = enabled ? QColor(Qt::white) : palette.textFaint;
    look.fill = enabled ? palette.accent : palette.chipFill;
    look.scale = enabled && hovering ? kFooterHoverScale : 1.0;
    look.symbol = QStringLiteral("arrow.up");
    look.help = QStringLiteral("Send (Return) — Shift+Return for a new line");
    look.accessibleName = QStringLiteral("Send message");
    return look;
}

FooterButtonLook stopButtonLook(const Palette& palette, bool hovering)
{
    FooterButtonLook look;
    look.content = Qt::white;
    look.fill = palette.statusFailed;
    look.fill.setAlphaF(look.fill.alphaF() * (hovering ? 1.0 : 0.9));
    look.help = QStringLiteral("Stop generation");
    look.accessibleName = look.help;
    return look;
}

FooterButtonLook planToggleLook(const Palette& palette, bool on, bool iconOnly, bool hovering)
{
    FooterButtonLook look;
    if (on) {
        look.content = palette.accent;
        look.fill = palette.accent;
        look.fill.setAlphaF(0.12);
    } else {
        look.content = hovering ? palette.textPrimary : palette.textSecondary;
        look.fill = hovering ? palette.hoverFill : QColor(Qt::transparent);
    }
    look.symbol = on ? QStringLiteral("pencil.and.ruler") : QStringLiteral("hammer");
    if (!iconOnly)
        look.word = on ? QStringLiteral("Plan") : QStringLiteral("Build");
    look.sidePadding = iconOnly ? 8 : 9;
    look.help = on ? QStringLiteral("Plan mode — click to return to build mode")
                   : QStringLiteral("Build mode — click to enter plan mode");
    look.accessibleName = QStringLiteral("Planning mode");
    look.accessibleValue = on ? QStringLiteral("Plan") : QStringLiteral("Build");
    return look;
}

FooterButtonLook voiceButtonLook(const Palette& palette, DictationController::Phase phase,
                                 const QString& errorMessage, const QColor& surface, bool hovering)
{
    using Phase = DictationController::Phase;
    FooterButtonLook look;
    switch (phase) {
    case Phase::Idle:
        look.fill = palette.textPrimary;
        look.content = surface;
        break;
    case Phase::Starting:
    case Phase::Recording:
        look.fill = palette.accent;
        look.content = Qt::white;
        break;
    case Phase::Transcribing:
        look.fill = palette.chipFill;
        look.content = palette.textFaint;
        break;
    case Phase::Error:
        look.fill = palette.statusFailed;
        look.content = Qt::white;
        break;
    }
    look.scale = hovering ? kFooterHoverScale : 1.0;
    look.help = VoiceControlsRules::tooltip(phase, errorMessage);
    look.accessibleName = VoiceControlsRules::accessibilityLabel(phase);
    return look;
}

FooterButtonStyle::FooterButtonStyle(QObject* parent)
    : QObject(parent)
{
    update();
}

template <class T> void FooterButtonStyle::assign(T& field, const T& value)
{
    if (field == value)
        return;
    field = value;
    update();
}

void FooterButtonStyle::setKind(Kind kind) { assign(m_kind, kind); }
void FooterButtonStyle::setTheme(ThemePalette* theme)
{
    if (m_theme == theme)
        return;
    m_theme = theme;
    update();
}
void FooterButtonStyle::setEnabled(bool enabled) { assign(m_enabled, enabled); }
void FooterButtonStyle::setHovering(bool hovering) { assign(m_hovering, hovering); }
void FooterButtonStyle::setOn(bool on) { assign(m_on, on); }
void FooterButtonStyle::setIconOnly(bool iconOnly) { assign(m_iconOnly, iconOnly); }

void FooterButtonStyle::update()
{
    const Palette& palette = m_theme ? m_theme->value() : Palette::dark();
    switch (m_kind) {
    case Kind::Send:
        m_look = sendButtonLook(palette, m_enabled, m_hovering);
        break;
    case Kind::Stop:
        m_look = stopButtonLook(palette, m_hovering);
        break;
    case Kind::Plan:
        m_look = planToggleLook(palette, m_on, m_iconOnly, m_hovering);
        break;
    }
    emit changed();
}

} // namespace qv
