#pragma once

#include <QString>

#include <optional>

class QWindow;

namespace qv {

// Brings a window forward: shown, restored from minimised, raised and asked for the focus.
// A token a banner click handed over goes to the window itself, never into the process
// environment: on X11 as the window's startup id (_NET_STARTUP_ID), by which the window
// manager lets the window that the click asked for take the focus. Qt 6.4's Wayland plugin
// takes a token from nowhere but the environment, so there the compositor decides alone.
void bringWindowToFront(QWindow* window, const std::optional<QString>& activationToken = std::nullopt);

// The startup id the window carries on X11, if any; for tests.
std::optional<QString> windowStartupID(QWindow* window);

} // namespace qv
