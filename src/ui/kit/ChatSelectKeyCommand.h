#pragma once

#include <QString>
#include <Qt>

#include <optional>

namespace qv {

// What one key press does to an open select panel.
struct ChatSelectKeyCommand {
    enum class Kind { Move, Jump, Pick };
    Kind kind = Kind::Pick;
    int step = 0;  // Move
    QString text;  // Jump: the characters of that one key press

    static ChatSelectKeyCommand move(int step) { return {Kind::Move, step, {}}; }
    static ChatSelectKeyCommand jump(QString text) { return {Kind::Jump, 0, std::move(text)}; }
    static ChatSelectKeyCommand pick() { return {Kind::Pick, 0, {}}; }

    // The key map of an open panel: Return, Enter and Space pick (whatever the modifiers);
    // Tab and Down move +1, Shift+Tab (Backtab) and Up move -1; a key whose text begins with
    // a letter, mark or digit jumps when none of Ctrl, Alt and Meta is held (Shift may be).
    // Anything else is not mapped and passes on. Escape is the presenter's own business.
    static std::optional<ChatSelectKeyCommand> fromKey(int key, Qt::KeyboardModifiers modifiers, const QString& text);

    bool operator==(const ChatSelectKeyCommand&) const = default;
};

} // namespace qv
