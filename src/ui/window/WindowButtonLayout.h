#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace qv {

// Where the window's own close, minimise and zoom buttons go: the side and order the
// desktop's button layout gives ("appmenu:minimize,maximize,close", the part before the
// colon on the leading side), or minimise, maximise, close on the trailing side when the
// desktop gives none. Positions are in points from the window's top-left corner.
struct WindowButtonLayout {
    enum class Button { close, minimize, maximize };
    enum class Side { leading, trailing };

    static constexpr double kButtonSize = 14;
    static constexpr double kEdgeInset = 14;    // from the window's edge to the outermost button
    static constexpr double kSpacing = 23;      // from one button's edge to the next one's
    static constexpr double kCentreY = 20;      // centres below the top, the title bar's middle
    static constexpr double kMenuButtonSize = 24;
    static constexpr double kMenuGap = 10;      // between the innermost button and the menu button
    // Between the menu button and the title bar's content: what a title bar leaves after
    // three buttons at 14, 37 and 60 when it starts its content at 90.
    static constexpr double kContentClearance = 16;

    Side side = Side::trailing;
    QList<Button> order{Button::minimize, Button::maximize, Button::close}; // left to right

    // The layout of a "button-layout" value. Nothing, or a value naming none of the three
    // buttons (which would leave the window without a way to close), gives the default.
    static WindowButtonLayout fromDesktop(const std::optional<QString>& value);

    // The left edge of button `index` of `order` in a window `width` points wide.
    double buttonX(int index, double width) const;
    double buttonY() const { return kCentreY - kButtonSize / 2; }
    // The left edge of the menu button: beside the buttons, on their inner side.
    double menuButtonX(double width) const;
    double menuButtonY() const { return kCentreY - kMenuButtonSize / 2; }
    // How far from the window's edge the buttons and the menu button reach on their side.
    double groupExtent() const;
    // Where a title bar's content starts on `edge`, clear of the buttons and the menu
    // button on their side; 14 on the other.
    double contentInset(Side edge) const;

    bool operator==(const WindowButtonLayout&) const = default;
};

QString rawName(WindowButtonLayout::Button button);

} // namespace qv
