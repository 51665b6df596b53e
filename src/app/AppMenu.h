#pragma once

#include "ui/kit/ContextMenuSpec.h"

namespace qv {

class AuthStore;
class SignInSheetModel;
class NewItemCommands;
class UpdateController;
class ZoomCommands;

// The commands a Mac keeps in its application menus, as the menu of the title area's menu
// button: the New item, the update command, then the three zoom commands. Each row with a
// chord shows the chord's text from the one chord table; the chords themselves are bound by
// the window, so they work without the menu. With an account store, a last section signs
// in while signed out (through the sheet when there is one) and signs out while signed in;
// an account is never required.
namespace AppMenu {

ContextMenuSpec spec(NewItemCommands& newItem, UpdateController& updater, ZoomCommands& zoom,
                     AuthStore* auth = nullptr, SignInSheetModel* signInSheet = nullptr);

} // namespace AppMenu

} // namespace qv
