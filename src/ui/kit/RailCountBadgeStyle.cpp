/*
 * Derives a count badge's text and colours from its count, tone and theme. The static functions
 * hold the rules and need no instance; the getters call them with the current members, and each
 * effective setter emits the one signal that makes bindings read them again.
 */
#include "ui/kit/RailCountBadgeStyle.h"

#include "ui/kit/AssignIfChanged.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/Palette.h"

namespace qv {

namespace {
constexpr double kLiveFillOpacity = 0.16;
} // namespace

QString RailCountBadgeStyle::textFor(qint64 count)
{
    // The cast makes the argument match %lld whatever type qint64 stands for. 12345 gives "12345"
    // and -3 gives "-3".
    return QString::asprintf("%lld", static_cast<long long>(count));
}

QFont RailCountBadgeStyle::font()
{
    return interfaceFont(systemFontFamily(), 10, QFont::DemiBold);
}

QColor RailCountBadgeStyle::textColorFor(Tone tone, const Palette& palette)
{
    return tone == Tone::Live ? palette.accent : palette.textSecondary;
}

QColor RailCountBadgeStyle::fillColorFor(Tone tone, const Palette& palette)
{
    if (tone == Tone::Quiet)
        return palette.chipFill;
    // Works on a copy, so setting the alpha leaves the palette's accent as it was.
    QColor fill = palette.accent;
    fill.setAlphaF(static_cast<float>(kLiveFillOpacity));
    return fill;
}

RailCountBadgeStyle::RailCountBadgeStyle(QObject* parent)
    : QObject(parent)
{
}

void RailCountBadgeStyle::setCount(qint64 count)
{
    if (assignIfChanged(m_count, count))
        emit changed();
}

void RailCountBadgeStyle::setTone(Tone tone)
{
    if (assignIfChanged(m_tone, tone))
        emit changed();
}

void RailCountBadgeStyle::setTheme(ThemePalette* theme)
{
    if (assignIfChanged(m_theme, theme))
        emit changed();
}

const Palette& RailCountBadgeStyle::palette() const
{
    // The QPointer turns null when the theme is destroyed, and the badge then falls back to the
    // dark palette.
    return m_theme ? m_theme->value() : Palette::dark();
}

QColor RailCountBadgeStyle::textColor() const
{
    return textColorFor(m_tone, palette());
}

QColor RailCountBadgeStyle::fillColor() const
{
    return fillColorFor(m_tone, palette());
}

} // namespace qv
