/*
 * Keeps the fixed table of key chords and finds entries by identifier or by exact name. Callers
 * get a view of the table, a reference into it, or a copy.
 */
#include "KeyChords.h"

#include <array>

namespace qv::KeyChords {

namespace {

constexpr std::array<KeyChord, 5> kTable = {{
    {KeyChordID::newItem, "newItem", "Ctrl+Shift+N", "Ctrl+Shift+N"},
    {KeyChordID::zoomIn, "zoomIn", "Ctrl+Shift++", "Ctrl+Shift++"},
    {KeyChordID::zoomInEquals, "zoomInEquals", "Ctrl+Shift+=", "Ctrl+Shift+="},
    {KeyChordID::zoomOut, "zoomOut", "Ctrl+Shift+-", "Ctrl+Shift+-"},
    {KeyChordID::actualSize, "actualSize", "Ctrl+Shift+0", "Ctrl+Shift+0"},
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
    // An identifier without a row yields the first entry, newItem, because a reference must always
    // be returned; the name lookup can return nothing instead.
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
