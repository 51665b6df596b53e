#pragma once

#include "ui/kit/KeyChords.h"

#include <QString>

#include <optional>
#include <span>

namespace qv {

// One key command of a workspace's pane area: its chord in the one chord table, which also
// names it, and its title (naming it, never drawn). `all()` lists the 27 in the order they
// are registered; larger text answers to two chords, so it has two entries.
struct PaneCommand {
    KeyChordID id;
    const char* title;

    QString name() const;
    QString sequence() const;

    static std::span<const PaneCommand> all();
    // The command's row in `all()`; -1 for a chord that is no pane command.
    static int row(KeyChordID id);
    static const PaneCommand& get(KeyChordID id);
    static std::optional<KeyChordID> byName(const QString& name);
};

} // namespace qv
