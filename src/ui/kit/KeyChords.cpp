#include "ui/kit/KeyChords.h"

#include <array>

namespace qv::KeyChords {

namespace {

// The Mac's ⌘X becomes Ctrl+Shift+X and ⌥ is Alt. Where two Mac chords land on one Linux
// chord the one with ⇧ adds Alt: ⌘D and ⌘⇧D (splits), ⌘W and ⌘⇧W (close pane, close tab),
// ⌘R and ⌘⇧R (reload, restart), ⌘] and ⌘⇧] (next pane, next tab), the zoom chords and the
// text-size chords. What still meets takes the nearest free chord: ⌃⌘] and ⌃⌘[ (swap) would
// fall on the next and previous pane, so they move to the neighbouring "." and "," (the keys
// of ">" and "<"); ⌘⌥= (equalise) would fall on the larger-text chord, so it takes Alt+0. The
// terminal keeps Ctrl+Shift+C and Ctrl+Shift+V for copy and paste, and no chord is a plain
// Ctrl or Alt chord, so everything a shell or agent reads reaches it. ⌘↩ (launch) is
// Ctrl+Shift+Return. No chord may be one the desktop keeps for itself, since it would never
// reach the window: GNOME moves the window to another workspace on Ctrl+Shift+Alt+arrow and
// records the screen on Ctrl+Shift+Alt+R, so focusing a pane takes Ctrl+Shift+arrow (as
// other tiling terminals do; the shell reads no Ctrl+Shift+arrow) and restarting a session
// takes Ctrl+Shift+F5, F5 being the reload key everywhere. The code editor's find chords (⌘F, ⌘G,
// ⌘⇧G, ⌘E) act only while an editor has the keyboard focus.
constexpr std::array<KeyChord, 37> kTable = {{
    {KeyChordID::newItem, "newItem", "Ctrl+Shift+N", "Ctrl+Shift+N"},
    {KeyChordID::zoomIn, "zoomIn", "Ctrl+Shift++", "Ctrl+Shift++"},
    {KeyChordID::zoomInEquals, "zoomInEquals", "Ctrl+Shift+=", "Ctrl+Shift+="},
    {KeyChordID::zoomOut, "zoomOut", "Ctrl+Shift+-", "Ctrl+Shift+-"},
    {KeyChordID::actualSize, "actualSize", "Ctrl+Shift+0", "Ctrl+Shift+0"},
    {KeyChordID::splitRight, "splitRight", "Ctrl+Shift+D", "Ctrl+Shift+D"},
    {KeyChordID::splitDown, "splitDown", "Ctrl+Shift+Alt+D", "Ctrl+Shift+Alt+D"},
    {KeyChordID::swapWithPreviousPane, "swapWithPreviousPane", "Ctrl+Shift+,", "Ctrl+Shift+,"},
    {KeyChordID::swapWithNextPane, "swapWithNextPane", "Ctrl+Shift+.", "Ctrl+Shift+."},
    {KeyChordID::newTab, "newTab", "Ctrl+Shift+T", "Ctrl+Shift+T"},
    {KeyChordID::closePane, "closePane", "Ctrl+Shift+W", "Ctrl+Shift+W"},
    {KeyChordID::newFilesPane, "newFilesPane", "Ctrl+Shift+Alt+F", "Ctrl+Shift+Alt+F"},
    {KeyChordID::newCanvasPane, "newCanvasPane", "Ctrl+Shift+Alt+C", "Ctrl+Shift+Alt+C"},
    {KeyChordID::newBrowserPane, "newBrowserPane", "Ctrl+Shift+Alt+B", "Ctrl+Shift+Alt+B"},
    {KeyChordID::newThreadPane, "newThreadPane", "Ctrl+Shift+Alt+T", "Ctrl+Shift+Alt+T"},
    {KeyChordID::clearScreen, "clearScreen", "Ctrl+Shift+K", "Ctrl+Shift+K"},
    {KeyChordID::restartSession, "restartSession", "Ctrl+Shift+F5", "Ctrl+Shift+F5"},
    {KeyChordID::biggerText, "biggerText", "Ctrl+Shift+Alt++", "Ctrl+Shift+Alt++"},
    {KeyChordID::biggerTextEquals, "biggerTextEquals", "Ctrl+Shift+Alt+=", "Ctrl+Shift+Alt+="},
    {KeyChordID::smallerText, "smallerText", "Ctrl+Shift+Alt+-", "Ctrl+Shift+Alt+-"},
    {KeyChordID::saveFile, "saveFile", "Ctrl+Shift+S", "Ctrl+Shift+S"},
    {KeyChordID::closeTab, "closeTab", "Ctrl+Shift+Alt+W", "Ctrl+Shift+Alt+W"},
    {KeyChordID::nextPane, "nextPane", "Ctrl+Shift+]", "Ctrl+Shift+]"},
    {KeyChordID::previousPane, "previousPane", "Ctrl+Shift+[", "Ctrl+Shift+["},
    {KeyChordID::nextTab, "nextTab", "Ctrl+Shift+Alt+]", "Ctrl+Shift+Alt+]"},
    {KeyChordID::previousTab, "previousTab", "Ctrl+Shift+Alt+[", "Ctrl+Shift+Alt+["},
    {KeyChordID::focusPaneLeft, "focusPaneLeft", "Ctrl+Shift+Left", "Ctrl+Shift+Left"},
    {KeyChordID::focusPaneRight, "focusPaneRight", "Ctrl+Shift+Right", "Ctrl+Shift+Right"},
    {KeyChordID::focusPaneUp, "focusPaneUp", "Ctrl+Shift+Up", "Ctrl+Shift+Up"},
    {KeyChordID::focusPaneDown, "focusPaneDown", "Ctrl+Shift+Down", "Ctrl+Shift+Down"},
    {KeyChordID::equalizePanes, "equalizePanes", "Ctrl+Shift+Alt+0", "Ctrl+Shift+Alt+0"},
    {KeyChordID::reloadPage, "reloadPage", "Ctrl+Shift+R", "Ctrl+Shift+R"},
    {KeyChordID::launch, "launch", "Ctrl+Shift+Return", "Ctrl+Shift+Return"},
    {KeyChordID::findShow, "findShow", "Ctrl+Shift+F", "Ctrl+Shift+F"},
    {KeyChordID::findNext, "findNext", "Ctrl+Shift+G", "Ctrl+Shift+G"},
    {KeyChordID::findPrevious, "findPrevious", "Ctrl+Shift+Alt+G", "Ctrl+Shift+Alt+G"},
    {KeyChordID::findUseSelection, "findUseSelection", "Ctrl+Shift+E", "Ctrl+Shift+E"},
}};

} // namespace

std::span<const KeyChord> all()
{
    return kTable;
}

const KeyChord& chord(KeyChordID id)
{
    for (const KeyChord& c : kTable)
        if (c.id == id)
            return c;
    return kTable.front();
}

std::optional<KeyChord> byName(const QString& name)
{
    for (const KeyChord& c : kTable)
        if (name == QLatin1String(c.name))
            return c;
    return std::nullopt;
}

} // namespace qv::KeyChords
