#pragma once

#include "ui/kit/KeyChords.h"
#include "ui/kit/SplitAxis.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

namespace qv {

// One row of the application's own context menus. `action` always runs after the menu has
// closed, on a later turn of the event loop.
struct ContextMenuItem {
    enum class Role { standard, destructive };

    QUuid id = QUuid::createUuid();
    QString title;
    QString icon;                    // symbol drawn before the title
    std::optional<QString> logo;     // a logo picture's name, drawn untinted instead of the symbol
    std::optional<QString> shortcut; // display text of the chord; the menu binds no key
    Role role = Role::standard;
    bool isEnabled = true;
    std::function<void()> action;

    // A standard row showing the display text of one of the application's chords, if any.
    static ContextMenuItem make(const char* title, const char* icon, std::optional<KeyChordID> chord,
                                std::function<void()> action);

    // The stock rows the pane menus share; every call builds rows with fresh ids.
    // "Split Right" (a vertical divider) and "Split Down".
    static QList<ContextMenuItem> splitItems(std::function<void(SplitAxis)> onSplit);
    // "Swap with Previous Pane" and "Swap with Next Pane", enabled together.
    static QList<ContextMenuItem> swapItems(bool isEnabled, std::function<void()> previous, std::function<void()> next);
    // "Show in Files" and "Copy Path", enabled exactly when there is a path.
    static QList<ContextMenuItem> pathItems(const std::optional<QString>& path);
    // "Handoff…".
    static ContextMenuItem handoffItem(bool isEnabled, std::function<void()> action);
};

} // namespace qv
