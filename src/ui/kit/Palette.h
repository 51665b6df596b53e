#pragma once

#include "ui/kit/CodeChrome.h"
#include "ui/kit/TerminalChrome.h"

#include <QColor>
#include <QString>

#include <optional>

namespace qv {

class Preferences;

// Every colour of the interface for one appearance. There are exactly two palettes, dark and
// light, built once and never changed; views take the one chosen by the stored appearance
// (see AppearanceMode.h). Terminals and code take their colours from the same value.
// Deliberately no equality: views compare `isDark`, terminal hosts compare `terminal.id`.
struct Palette {
    bool isDark = true;
    QColor background;
    QColor accent;
    QColor textPrimary;
    QColor textSecondary;
    QColor textFaint;
    QColor panelFill;
    QColor blockFill;
    QColor blockStroke;
    QColor chipFill;
    QColor hoverFill;
    QColor selectedFill;
    QColor separator;
    QColor panelStroke;
    QColor statusRunning;
    QColor statusIdle;
    QColor statusFailed;
    QColor warning;
    TerminalChrome terminal;
    CodeChrome code;

    static const Palette& dark();
    static const Palette& light();

    // The palette the stored appearance selects: light only for exactly "light".
    static const Palette& forStoredAppearance(const std::optional<QString>& stored);
    static const Palette& forPreferences(const Preferences& preferences);
};

// The pane surface is its own fill, not a palette field: a card a step lighter than the
// background in both appearances.
QColor paneSurfaceFill(const Palette& palette);

} // namespace qv
