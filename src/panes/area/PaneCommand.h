#pragma once

#include "ui/kit/KeyChords.h"

#include <QString>

#include <optional>
#include <span>

namespace qv {

// The key commands of a workspace's pane area, in the order they are registered. Larger
// text answers to two chords, so it has two entries.
enum class PaneCommandID {
    newTab,
    splitRight,
    splitDown,
    newBrowserPane,
    newThreadPane,
    newFilesPane,
    newCanvasPane,
    saveFile,
    closePane,
    closeTab,
    nextPane,
    previousPane,
    swapWithNextPane,
    swapWithPreviousPane,
    nextTab,
    previousTab,
    focusPaneLeft,
    focusPaneRight,
    focusPaneUp,
    focusPaneDown,
    equalizePanes,
    reloadPage,
    clearScreen,
    restartSession,
    largerText,
    largerTextEquals,
    smallerText,
};

// One key command: its title (naming it, never drawn) and its chord in the one chord table.
struct PaneCommand {
    PaneCommandID id;
    const char* title;
    KeyChordID chord;

    QString name() const;
    QString sequence() const;

    static std::span<const PaneCommand> all();
    static const PaneCommand& get(PaneCommandID id);
    static std::optional<PaneCommandID> byName(const QString& name);
};

} // namespace qv
