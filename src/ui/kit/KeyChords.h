#pragma once

#include <QString>

#include <optional>
#include <span>

namespace qv {

// Every keyboard chord of the application, in one table, with the text shown for it.
//
// The Mac's Command key maps to Ctrl+Shift here, the terminal convention, so that plain
// Ctrl and Alt chords always reach the shell or agent in a pane. `sequence` is in the
// portable form QKeySequence and QML's Shortcut read; `display` is what menus and tooltips
// show. One command may own several chords (Zoom In answers to both "+" and "=").
enum class KeyChordID {
    newItem,
    zoomIn,
    zoomInEquals,
    zoomOut,
    actualSize,
    splitRight,
    splitDown,
    swapWithPreviousPane,
    swapWithNextPane,
    newTab,
    closePane,
    newFilesPane,
    newCanvasPane,
    newBrowserPane,
    newThreadPane,
    clearScreen,
    restartSession,
    biggerText,
    biggerTextEquals,
    smallerText,
    saveFile,
    closeTab,
    nextPane,
    previousPane,
    nextTab,
    previousTab,
    focusPaneLeft,
    focusPaneRight,
    focusPaneUp,
    focusPaneDown,
    equalizePanes,
    reloadPage,
    launch,
    findShow,
    findNext,
    findPrevious,
    findUseSelection,
};

struct KeyChord {
    KeyChordID id;
    const char* name;     // stable identifier, for QML and logs
    const char* sequence; // "Ctrl+Shift+N"
    const char* display;  // "Ctrl+Shift+N"
};

namespace KeyChords {

std::span<const KeyChord> all();
const KeyChord& chord(KeyChordID id);
std::optional<KeyChord> byName(const QString& name);

} // namespace KeyChords

} // namespace qv
