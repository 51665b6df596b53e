#pragma once

#include <QString>
#include <Qt>

#include <vterm_keycodes.h>

namespace qv {

class TerminalScreen;

// Turns keys and mouse buttons into what the program reads, through libvterm, so application
// cursor keys, modifiers and the mouse protocol follow the modes the program set.
class TerminalInputEncoder {
public:
    static VTermModifier modifiers(Qt::KeyboardModifiers modifiers);

    // Sends one key press; false when the key produces no input (a lone modifier, say).
    static bool sendKey(TerminalScreen& screen, int key, Qt::KeyboardModifiers modifiers, const QString& text);

    // libvterm's button number for a mouse button (1 left, 2 middle, 3 right), else 0.
    static int mouseButton(Qt::MouseButton button);
    // Wheel steps become buttons 4 (up) and 5 (down).
    static void sendWheel(TerminalScreen& screen, int row, int column, int steps, Qt::KeyboardModifiers modifiers);
};

} // namespace qv
