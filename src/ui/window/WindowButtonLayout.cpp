/*
 * Parses the desktop's button layout into one side and an order, then computes positions from
 * them. All buttons end up in a single group, with the menu button on its inner side. The position
 * methods expect a non-empty order, which parsing ensures by falling back to the default.
 */
#include "ui/window/WindowButtonLayout.h"

#include <QStringList>

namespace qv {

namespace {

std::optional<WindowButtonLayout::Button> buttonNamed(const QString& name)
{
    if (name == QLatin1String("close"))
        return WindowButtonLayout::Button::close;
    if (name == QLatin1String("minimize"))
        return WindowButtonLayout::Button::minimize;
    if (name == QLatin1String("maximize"))
        return WindowButtonLayout::Button::maximize;
    return std::nullopt;
}

QList<WindowButtonLayout::Button> buttonsIn(const QString& side)
{
    QList<WindowButtonLayout::Button> buttons;
    for (const QString& part : side.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const auto button = buttonNamed(part.trimmed());
        // Unknown names such as "appmenu" are dropped and a repeated button keeps its first place.
        if (button && !buttons.contains(*button))
            buttons.append(*button);
    }
    return buttons;
}

} // namespace

WindowButtonLayout WindowButtonLayout::fromDesktop(const std::optional<QString>& value)
{
    if (!value)
        return {};
    const qsizetype colon = value->indexOf(QLatin1Char(':'));
    // Without a colon the whole value counts as the leading side.
    const QString leading = colon < 0 ? *value : value->left(colon);
    const QString trailing = colon < 0 ? QString() : value->mid(colon + 1);
    WindowButtonLayout layout;
    // The leading side wins if it names any button: "close:minimize,maximize" gives close,
    // minimize, maximize, all leading.
    if (const auto buttons = buttonsIn(leading); !buttons.isEmpty()) {
        layout.side = Side::leading;
        layout.order = buttons;
        // A button the desktop puts on the other side still shows, after the others.
        for (Button b : buttonsIn(trailing))
            if (!layout.order.contains(b))
                layout.order.append(b);
        return layout;
    }
    if (const auto buttons = buttonsIn(trailing); !buttons.isEmpty()) {
        layout.side = Side::trailing;
        // Replaces the default order, so ":close" leaves just the close button.
        layout.order = buttons;
        return layout;
    }
    return {};
}

double WindowButtonLayout::buttonX(int index, double width) const
{
    if (side == Side::leading)
        return kEdgeInset + kSpacing * index;
    // Trailing buttons are measured back from the right edge: with three buttons in a width of
    // 1000, index 2 sits at 972 and index 0 at 926.
    const int fromEdge = int(order.size()) - 1 - index;
    return width - kEdgeInset - kButtonSize - kSpacing * fromEdge;
}

double WindowButtonLayout::menuButtonX(double width) const
{
    const int count = int(order.size());
    // With three buttons, leading gives 60 + 14 + 10 = 84; trailing at width 1000 gives 926 - 10 -
    // 24 = 892.
    if (side == Side::leading)
        return buttonX(count - 1, width) + kButtonSize + kMenuGap;
    return buttonX(0, width) - kMenuGap - kMenuButtonSize;
}

double WindowButtonLayout::groupExtent() const
{
    const int count = int(order.size());
    // Three buttons reach 14 + 46 + 14 + 10 + 24 = 108, so content on their side starts at 124.
    return kEdgeInset + kSpacing * (count - 1) + kButtonSize + kMenuGap + kMenuButtonSize;
}

double WindowButtonLayout::contentInset(Side edge) const
{
    return edge == side ? groupExtent() + kContentClearance : kEdgeInset;
}

// These names must match the ones buttonNamed() and the configurator's activateButton() compare
// against.
QString rawName(WindowButtonLayout::Button button)
{
    switch (button) {
    case WindowButtonLayout::Button::close: return QStringLiteral("close");
    case WindowButtonLayout::Button::minimize: return QStringLiteral("minimize");
    case WindowButtonLayout::Button::maximize: return QStringLiteral("maximize");
    }
    return {};
}

} // namespace qv
