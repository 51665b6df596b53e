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
        {KeyChordID::restartSession, "Ctrl+Shift+Alt+R"},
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
