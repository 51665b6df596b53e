#pragma once

#include <QString>

namespace qv {

// How the title bar's bell looks for its two counts: unread records and open requests.
// Colours are palette role names, symbols names of the kit's symbol table.
struct NotificationBell {
    static constexpr int animationMilliseconds = 180;
    // The badge grows in from this scale as it appears.
    static constexpr double badgeAppearScale = 0.86;

    static QString symbol(int unread, int needsInput);
    // An open request turns the bell warning-coloured even when everything was read.
    static QString symbolColorRole(int unread, int needsInput, bool isPresented);
    // Empty for no fill.
    static QString backgroundRole(bool isPresented, bool hovering);
    // The unread count in full, without a cap; two digits and more sit in a pill.
    static bool showsBadge(int unread) { return unread > 0; }
    static bool badgeIsPill(int unread) { return unread > 9; }
    static QString accessibilitySummary(int unread, int needsInput);
};

} // namespace qv
