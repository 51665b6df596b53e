#include "ui/kit/KeyChords.h"

#include <QHash>
#include <QKeySequence>
#include <QSet>
#include <gtest/gtest.h>

using namespace qv;

namespace {

QKeyCombination parsed(const KeyChord& chord)
{
    const QKeySequence sequence(QString::fromLatin1(chord.sequence), QKeySequence::PortableText);
    return sequence.count() == 1 ? sequence[0] : QKeyCombination();
}

} // namespace

// Every chord is read the way a shortcut reads it, so two spellings of one key ("Shift+Ctrl+D"
// and "Ctrl+Shift+D") cannot hide a clash.
TEST(KeyChords, OneTableOfDistinctChordsThatLeaveTheTerminalItsKeys)
{
    const QSet<QKeyCombination> terminalOwn = {
        QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_C),
        QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_V),
    };
    QHash<QKeyCombination, QString> seen;
    QSet<QString> names;
    for (const KeyChord& chord : KeyChords::all()) {
        const QKeyCombination combination = parsed(chord);
        ASSERT_NE(combination.key(), Qt::Key_unknown) << chord.name << " " << chord.sequence;
        ASSERT_NE(combination.key(), Qt::Key(0)) << chord.name;
        const Qt::KeyboardModifiers mods = combination.keyboardModifiers();
        EXPECT_TRUE(mods.testFlag(Qt::ControlModifier) && mods.testFlag(Qt::ShiftModifier))
            << chord.name << ": a chord without Ctrl+Shift is a plain Ctrl or Alt chord the shell needs";
        EXPECT_FALSE(mods.testFlag(Qt::MetaModifier)) << chord.name;
        EXPECT_FALSE(terminalOwn.contains(combination)) << chord.name << " takes the terminal's copy or paste";
        EXPECT_FALSE(seen.contains(combination)) << chord.name << " clashes with " << seen.value(combination).toStdString();
        seen.insert(combination, QString::fromLatin1(chord.name));
        EXPECT_FALSE(names.contains(QString::fromLatin1(chord.name))) << chord.name;
        names.insert(QString::fromLatin1(chord.name));
        // What a label shows is the chord a user presses.
        EXPECT_EQ(QKeySequence(QString::fromUtf8(chord.display), QKeySequence::PortableText),
                  QKeySequence(combination))
            << chord.name;
        EXPECT_EQ(KeyChords::byName(QString::fromLatin1(chord.name))->id, chord.id);
        EXPECT_EQ(KeyChords::chord(chord.id).name, chord.name);
    }
    EXPECT_FALSE(KeyChords::byName(QStringLiteral("nope")));
}

// The global shortcuts GNOME (mutter's org.gnome.desktop.wm.keybindings and
// org.gnome.mutter(.wayland).keybindings, gnome-shell's org.gnome.shell.keybindings) and KDE
// Plasma (KWin, plasmashell, ksmserver, Klipper, Spectacle) take by default: a chord among them
// never reaches the app on that desktop. Super is Meta.
const char* const kDesktopDefaults[] = {
    // GNOME: windows and workspaces.
    "Alt+Space", "Alt+F7", "Alt+F8", "Alt+F4", "Alt+F6", "Shift+Alt+F6", "Ctrl+Alt+Esc", "Shift+Ctrl+Alt+Esc",
    "Alt+Esc", "Shift+Alt+Esc", "Alt+F5", "Alt+F10", "Alt+F2", "Alt+Tab", "Shift+Alt+Tab", "Alt+`", "Shift+Alt+`",
    "Ctrl+Alt+Tab", "Shift+Ctrl+Alt+Tab", "Meta+Tab", "Shift+Meta+Tab", "Meta+Space", "Shift+Meta+Space",
    "Meta+Up", "Meta+Down", "Meta+Left", "Meta+Right", "Meta+H", "Meta+Home", "Meta+End", "Meta+Page Up",
    "Meta+Page Down", "Shift+Meta+Home", "Shift+Meta+End", "Shift+Meta+Page Up", "Shift+Meta+Page Down",
    "Shift+Meta+Left", "Shift+Meta+Right", "Shift+Meta+Up", "Shift+Meta+Down", "Meta+Alt+Left", "Meta+Alt+Right",
    "Shift+Meta+Alt+Left", "Shift+Meta+Alt+Right", "Ctrl+Alt+Left", "Ctrl+Alt+Right", "Ctrl+Alt+Up",
    "Ctrl+Alt+Down", "Ctrl+Shift+Alt+Left", "Ctrl+Shift+Alt+Right", "Ctrl+Shift+Alt+Up", "Ctrl+Shift+Alt+Down",
    "Meta+Esc", "Ctrl+Alt+F1", "Ctrl+Alt+F2", "Ctrl+Alt+F3", "Ctrl+Alt+F4", "Ctrl+Alt+F5", "Ctrl+Alt+F6",
    "Ctrl+Alt+F7", "Ctrl+Alt+F8", "Ctrl+Alt+F9", "Ctrl+Alt+F10", "Ctrl+Alt+F11", "Ctrl+Alt+F12",
    // GNOME Shell.
    "Print", "Shift+Print", "Alt+Print", "Ctrl+Shift+Alt+R", "Meta+N", "Meta+F10", "Meta+A", "Meta+V", "Meta+M",
    "Meta+S", "Meta+1", "Meta+2", "Meta+3", "Meta+4", "Meta+5", "Meta+6", "Meta+7", "Meta+8", "Meta+9",
    // KDE Plasma: KWin.
    "Alt+F3", "Alt+F1", "Ctrl+F1", "Ctrl+F2", "Ctrl+F3", "Ctrl+F4", "Ctrl+F7", "Ctrl+F8", "Ctrl+F9", "Ctrl+F10",
    "Ctrl+Alt+Esc", "Meta+Ctrl+Esc", "Meta+Ctrl+Left", "Meta+Ctrl+Right", "Meta+Ctrl+Up", "Meta+Ctrl+Down",
    "Meta+Ctrl+Shift+Left", "Meta+Ctrl+Shift+Right", "Meta+Ctrl+Shift+Up", "Meta+Ctrl+Shift+Down",
    "Meta+Alt+Up", "Meta+Alt+Down", "Meta+PgUp", "Meta+PgDown", "Meta+D", "Meta+W", "Meta+G", "Meta+F8",
    "Meta+F9", "Meta+F10", "Meta+=", "Meta+-", "Meta+0", "Meta+Ctrl+A", "Alt+Shift+F12", "Meta+Ctrl+D",
    // KDE Plasma: plasmashell, ksmserver, Klipper, Spectacle.
    "Alt+F2", "Alt+Space", "Meta+Q", "Meta+Alt+Q", "Meta+V", "Meta+L", "Ctrl+Alt+L", "Ctrl+Alt+Del",
    "Ctrl+Alt+Shift+Del", "Ctrl+Alt+Shift+PgDown", "Ctrl+Alt+Shift+PgUp", "Ctrl+Alt+V", "Ctrl+Alt+R",
    "Ctrl+Alt+X", "Meta+Print", "Meta+Shift+Print", "Meta+Ctrl+Print", "Meta+Shift+S", "Meta+Shift+R",
    "Meta+Alt+Print",
};

TEST(KeyChords, NoChordIsAGlobalShortcutOfTheDesktop)
{
    QHash<QKeyCombination, QString> taken;
    for (const char* text : kDesktopDefaults) {
        const QKeySequence sequence(QString::fromLatin1(text), QKeySequence::PortableText);
        ASSERT_EQ(sequence.count(), 1) << text << " is read as one chord";
        ASSERT_NE(sequence[0].key(), Qt::Key_unknown) << text;
        taken.insert(sequence[0], QString::fromLatin1(text));
    }
    for (const KeyChord& chord : KeyChords::all()) {
        const QKeyCombination combination = parsed(chord);
        EXPECT_FALSE(taken.contains(combination))
            << chord.name << " (" << chord.sequence << ") is the desktop's " << taken.value(combination).toStdString();
    }
}

TEST(KeyChords, MacChordsThatMeetTakeTheirLinuxChords)
{
    struct Row {
        KeyChordID id;
        const char* text;
    };
    const Row rows[] = {
        {KeyChordID::newItem, "Ctrl+Shift+N"},
        {KeyChordID::closePane, "Ctrl+Shift+W"},
        {KeyChordID::closeTab, "Ctrl+Shift+Alt+W"},
        {KeyChordID::reloadPage, "Ctrl+Shift+R"},
        {KeyChordID::restartSession, "Ctrl+Shift+F5"},
        {KeyChordID::focusPaneLeft, "Ctrl+Shift+Left"},
        {KeyChordID::focusPaneDown, "Ctrl+Shift+Down"},
        {KeyChordID::nextPane, "Ctrl+Shift+]"},
        {KeyChordID::nextTab, "Ctrl+Shift+Alt+]"},
        {KeyChordID::swapWithNextPane, "Ctrl+Shift+."},
        {KeyChordID::swapWithPreviousPane, "Ctrl+Shift+,"},
        {KeyChordID::biggerTextEquals, "Ctrl+Shift+Alt+="},
        {KeyChordID::equalizePanes, "Ctrl+Shift+Alt+0"},
        {KeyChordID::splitDown, "Ctrl+Shift+Alt+D"},
    };
    for (const Row& row : rows)
        EXPECT_STREQ(KeyChords::chord(row.id).display, row.text) << KeyChords::chord(row.id).name;
}
