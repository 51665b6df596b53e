#include "ui/kit/KeyChords.h"

#include <array>

namespace qv::KeyChords {

namespace {

// The Mac's ⌘D and ⌘⇧D both land on Ctrl+Shift+D; the one with ⇧ adds Alt. ⌃⌘ collapses
// onto Ctrl+Shift, which is still free for the brackets. ⌥ is Alt, so the new-pane chords
// ⌥⌘F/C/B/T are Ctrl+Shift+Alt+letter, clear of the terminal's Ctrl+Shift+C and V.
constexpr std::array<KeyChord, 15> kTable = {{
    {KeyChordID::newItem, "newItem", "Ctrl+Shift+N", "Ctrl+Shift+N"},
    {KeyChordID::zoomIn, "zoomIn", "Ctrl+Shift++", "Ctrl+Shift++"},
    {KeyChordID::zoomInEquals, "zoomInEquals", "Ctrl+Shift+=", "Ctrl+Shift+="},
    {KeyChordID::zoomOut, "zoomOut", "Ctrl+Shift+-", "Ctrl+Shift+-"},
    {KeyChordID::actualSize, "actualSize", "Ctrl+Shift+0", "Ctrl+Shift+0"},
    {KeyChordID::splitRight, "splitRight", "Ctrl+Shift+D", "Ctrl+Shift+D"},
    {KeyChordID::splitDown, "splitDown", "Ctrl+Shift+Alt+D", "Ctrl+Shift+Alt+D"},
    {KeyChordID::swapWithPreviousPane, "swapWithPreviousPane", "Ctrl+Shift+[", "Ctrl+Shift+["},
    {KeyChordID::swapWithNextPane, "swapWithNextPane", "Ctrl+Shift+]", "Ctrl+Shift+]"},
    {KeyChordID::newTab, "newTab", "Ctrl+Shift+T", "Ctrl+Shift+T"},
    {KeyChordID::closePane, "closePane", "Ctrl+Shift+W", "Ctrl+Shift+W"},
    {KeyChordID::newFilesPane, "newFilesPane", "Ctrl+Shift+Alt+F", "Ctrl+Shift+Alt+F"},
    {KeyChordID::newCanvasPane, "newCanvasPane", "Ctrl+Shift+Alt+C", "Ctrl+Shift+Alt+C"},
    {KeyChordID::newBrowserPane, "newBrowserPane", "Ctrl+Shift+Alt+B", "Ctrl+Shift+Alt+B"},
    {KeyChordID::newThreadPane, "newThreadPane", "Ctrl+Shift+Alt+T", "Ctrl+Shift+Alt+T"},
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
