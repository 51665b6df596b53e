#include "PaneCommand.h"

#include <array>

namespace qv {

namespace {

constexpr std::array<PaneCommand, 27> kCommands = {{
    {KeyChordID::newTab, "New Tab"},
    {KeyChordID::splitRight, "Split Right"},
    {KeyChordID::splitDown, "Split Down"},
    {KeyChordID::newBrowserPane, "New Browser Pane"},
    {KeyChordID::newThreadPane, "New Thread Pane"},
    {KeyChordID::newFilesPane, "New Files Pane"},
    {KeyChordID::newCanvasPane, "New Canvas Pane"},
    {KeyChordID::saveFile, "Save File"},
    {KeyChordID::closePane, "Close Pane"},
    {KeyChordID::closeTab, "Close Tab"},
    {KeyChordID::nextPane, "Next Pane"},
    {KeyChordID::previousPane, "Previous Pane"},
    {KeyChordID::swapWithNextPane, "Swap with Next Pane"},
    {KeyChordID::swapWithPreviousPane, "Swap with Previous Pane"},
    {KeyChordID::nextTab, "Next Tab"},
    {KeyChordID::previousTab, "Previous Tab"},
    {KeyChordID::focusPaneLeft, "Focus Pane Left"},
    {KeyChordID::focusPaneRight, "Focus Pane Right"},
    {KeyChordID::focusPaneUp, "Focus Pane Up"},
    {KeyChordID::focusPaneDown, "Focus Pane Down"},
    {KeyChordID::equalizePanes, "Equalize Panes"},
    {KeyChordID::reloadPage, "Reload Page"},
    {KeyChordID::clearScreen, "Clear Screen"},
    {KeyChordID::restartSession, "Restart Session"},
    {KeyChordID::biggerText, "Larger Terminal Text"},
    {KeyChordID::biggerTextEquals, "Larger Terminal Text"},
    {KeyChordID::smallerText, "Smaller Terminal Text"},
}};

} // namespace

QString PaneCommand::name() const
{
    return QString::fromLatin1(KeyChords::chord(id).name);
}

QString PaneCommand::sequence() const
{
    return QString::fromLatin1(KeyChords::chord(id).sequence);
}

std::span<const PaneCommand> PaneCommand::all()
{
    return kCommands;
}

int PaneCommand::row(KeyChordID id)
{
    for (size_t i = 0; i < kCommands.size(); ++i)
        if (kCommands[i].id == id)
            return int(i);
    return -1;
}

const PaneCommand& PaneCommand::get(KeyChordID id)
{
    const int at = row(id);
    return kCommands[at < 0 ? 0 : size_t(at)];
}

std::optional<KeyChordID> PaneCommand::byName(const QString& name)
{
    for (const PaneCommand& command : kCommands)
        if (command.name() == name)
            return command.id;
    return std::nullopt;
}

} // namespace qv
