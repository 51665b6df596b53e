#include "terminal/TerminalInputEncoder.h"

#include "terminal/TerminalScreen.h"

#include <QList>

#include <cstdlib>

namespace qv {

namespace {
VTermKey specialKey(int key)
{
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return VTERM_KEY_ENTER;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return VTERM_KEY_TAB;
    case Qt::Key_Backspace: return VTERM_KEY_BACKSPACE;
    case Qt::Key_Escape: return VTERM_KEY_ESCAPE;
    case Qt::Key_Up: return VTERM_KEY_UP;
    case Qt::Key_Down: return VTERM_KEY_DOWN;
    case Qt::Key_Left: return VTERM_KEY_LEFT;
    case Qt::Key_Right: return VTERM_KEY_RIGHT;
    case Qt::Key_Insert: return VTERM_KEY_INS;
    case Qt::Key_Delete: return VTERM_KEY_DEL;
    case Qt::Key_Home: return VTERM_KEY_HOME;
    case Qt::Key_End: return VTERM_KEY_END;
    case Qt::Key_PageUp: return VTERM_KEY_PAGEUP;
    case Qt::Key_PageDown: return VTERM_KEY_PAGEDOWN;
    default: break;
    }
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
        return VTermKey(VTERM_KEY_FUNCTION(key - Qt::Key_F1 + 1));
    return VTERM_KEY_NONE;
}

// The character a Ctrl chord stands for, from the key rather than the text (which already
// is a control character, or empty).
uint32_t chordCharacter(int key)
{
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return uint32_t('a' + (key - Qt::Key_A));
    switch (key) {
    case Qt::Key_Space: return ' ';
    case Qt::Key_At: return '@';
    case Qt::Key_BracketLeft: return '[';
    case Qt::Key_Backslash: return '\\';
    case Qt::Key_BracketRight: return ']';
    case Qt::Key_AsciiCircum: return '^';
    case Qt::Key_Underscore: return '_';
    case Qt::Key_Question: return '?';
    default: break;
    }
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return uint32_t('0' + (key - Qt::Key_0));
    return 0;
}
} // namespace

VTermModifier TerminalInputEncoder::modifiers(Qt::KeyboardModifiers m)
{
    int mod = VTERM_MOD_NONE;
    if (m & Qt::ShiftModifier)
        mod |= VTERM_MOD_SHIFT;
    if (m & Qt::AltModifier)
        mod |= VTERM_MOD_ALT;
    if (m & Qt::ControlModifier)
        mod |= VTERM_MOD_CTRL;
    return VTermModifier(mod);
}

bool TerminalInputEncoder::sendKey(TerminalScreen& screen, int key, Qt::KeyboardModifiers qtModifiers, const QString& text)
{
    VTermModifier mod = modifiers(qtModifiers);
    if (key == Qt::Key_Backtab)
        mod = VTermModifier(mod | VTERM_MOD_SHIFT);
    if (const VTermKey special = specialKey(key); special != VTERM_KEY_NONE) {
        screen.sendKey(special, mod);
        return true;
    }
    if (mod & VTERM_MOD_CTRL) {
        const uint32_t c = chordCharacter(key);
        if (c) {
            // The classic control characters that libvterm would spell as CSI u sequences,
            // which shells do not read: Ctrl+I, J, M and [ are tab, line feed, return, escape.
            const bool plainCtrl = (mod & ~VTERM_MOD_SHIFT) == VTERM_MOD_CTRL;
            if (plainCtrl && (c == 'i' || c == 'j' || c == 'm' || c == '[' || c == '?')) {
                const char byte = c == '?' ? char(0x7f) : char(c & 0x1f);
                screen.sendBytes(&byte, 1);
                return true;
            }
            if (plainCtrl && c >= '2' && c <= '8') { // the VT220 digits: Ctrl+2 NUL ... Ctrl+8 DEL
                static const char digits[] = {0x00, 0x1b, 0x1c, 0x1d, 0x1e, 0x1f, 0x7f};
                screen.sendBytes(&digits[c - '2'], 1);
                return true;
            }
            screen.sendChar(c, VTermModifier(mod & ~VTERM_MOD_SHIFT));
            return true;
        }
    }
    if (text.isEmpty())
        return false;
    bool sent = false;
    for (const char32_t c : text.toUcs4()) {
        if (c < 0x20 || c == 0x7f) {
            // A control character with no key of its own (from an input method): as is.
            const char byte = char(c);
            screen.sendBytes(&byte, 1);
        } else {
            screen.sendChar(c, VTermModifier(mod & VTERM_MOD_ALT));
        }
        sent = true;
    }
    return sent;
}

int TerminalInputEncoder::mouseButton(Qt::MouseButton button)
{
    switch (button) {
    case Qt::LeftButton: return 1;
    case Qt::MiddleButton: return 2;
    case Qt::RightButton: return 3;
    default: return 0;
    }
}

void TerminalInputEncoder::sendWheel(TerminalScreen& screen, int row, int column, int steps, Qt::KeyboardModifiers qtModifiers)
{
    const VTermModifier mod = modifiers(qtModifiers);
    screen.sendMouseMove(row, column, mod);
    const int button = steps > 0 ? 4 : 5;
    for (int i = 0; i < std::abs(steps); ++i)
        screen.sendMouseButton(button, true, mod);
}

} // namespace qv
