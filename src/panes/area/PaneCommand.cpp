#include "PaneCommand.h"

#include <array>

namespace qv {

namespace {

constexpr std::array<PaneCommand, 27> kCommands = {{
    {PaneCommandID::newTab, "New Tab", KeyChordID::newTab},
    {PaneCommandID::splitRight, "Split Right", KeyChordID::splitRight},
    {PaneCommandID::splitDown, "Split Down", KeyChordID::splitDown},
    {PaneCommandID::newBrowserPane, "New Browser Pane", KeyChordID::newBrowserPane},
    {PaneCommandID::newThreadPane, "New Thread Pane", KeyChordID::newThreadPane},
    {PaneCommandID::newFilesPane, "New Files Pane", KeyChordID::newFilesPane},
    {PaneCommandID::newCanvasPane, "New Canvas Pane", KeyChordID::newCanvasPane},
    {PaneCommandID::saveFile, "Save File", KeyChordID::saveFile},
    {PaneCommandID::closePane, "Close Pane", KeyChordID::closePane},
    {PaneCommandID::closeTab, "Close Tab", KeyChordID::closeTab},
    {PaneCommandID::nextPane, "Next Pane", KeyChordID::nextPane},
    {PaneCommandID::previousPane, "Previous Pane", KeyChordID::previousPane},
    {PaneCommandID::swapWithNextPane, "Swap with Next Pane", KeyChordID::swapWithNextPane},
    {PaneCommandID::swapWithPreviousPane, "Swap with Previous Pane", KeyChordID::swapWithPreviousPane},
    {PaneCommandID::nextTab, "Next Tab", KeyChordID::nextTab},
    {PaneCommandID::previousTab, "Previous Tab", KeyChordID::previousTab},
    {PaneCommandID::focusPaneLeft, "Focus Pane Left", KeyChordID::focusPaneLeft},
    {PaneCommandID::focusPaneRight, "Focus Pane Right", KeyChordID::focusPaneRight},
    {PaneCommandID::focusPaneUp, "Focus Pane Up", KeyChordID::focusPaneUp},
    {PaneCommandID::focusPaneDown, "Focus Pane Down", KeyChordID::focusPaneDown},
    {PaneCommandID::equalizePanes, "Equalize Panes", KeyChordID::equalizePanes},
    {PaneCommandID::reloadPage, "Reload Page", KeyChordID::reloadPage},
    {PaneCommandID::clearScreen, "Clear Screen", KeyChordID::clearScreen},
    {PaneCommandID::restartSession, "Restart Session", KeyChordID::restartSession},
    {PaneCommandID::largerText, "Larger Terminal Text", KeyChordID::biggerText},
    {PaneCommandID::largerTextEquals, "Larger Terminal Text", KeyChordID::biggerTextEquals},
    {PaneCommandID::smallerText, "Smaller Terminal Text", KeyChordID::smallerText},
}};

} // namespace

QString PaneCommand::name() const
{
    return QString::fromLatin1(KeyChords::chord(chord).name);
}

QString PaneCommand::sequence() const
{
    return QString::fromLatin1(KeyChords::chord(chord).sequence);
}

std::span<const PaneCommand> PaneCommand::all()
{
    return kCommands;
}

const PaneCommand& PaneCommand::get(PaneCommandID id)
{
    return kCommands[size_t(id)];
}

std::optional<PaneCommandID> PaneCommand::byName(const QString& name)
{
    for (const PaneCommand& command : kCommands)
        if (command.name() == name)
            return command.id;
    return std::nullopt;
}

} // namespace qv
