/*
 * Watches one item's key events and turns a single key combination into a signal, swallowing it
 * before the item handles it. Both setTarget and componentComplete go through install, after which
 * eventFilter checks each ShortcutOverride and KeyPress. Other keys pass on untouched.
 */
#include "autopilot/AutoPilotEngageChord.h"

#include "ui/kit/KeyChords.h"

#include <QKeyEvent>
#include <QKeySequence>
#include <QTimer>

namespace qv {

namespace {

bool isEngageChord(const QKeyEvent& key)
{
    static const QKeySequence chord(QString::fromUtf8(KeyChords::chord(KeyChordID::launch).sequence));
    // Keypad Enter arrives as Key_Enter with KeypadModifier; both are normalised so either Enter
    // key matches a chord written with Return.
    const int k = key.key() == Qt::Key_Enter ? Qt::Key_Return : key.key();
    const Qt::KeyboardModifiers mods = key.modifiers() & ~Qt::KeypadModifier;
    return chord.count() == 1 && QKeyCombination(mods, Qt::Key(k)) == chord[0];
}

} // namespace

AutoPilotEngageChord::AutoPilotEngageChord(QObject* parent) : QObject(parent) {}

void AutoPilotEngageChord::setTarget(QQuickItem* target)
{
    if (m_target == target)
        return;
    if (m_target)
        m_target->removeEventFilter(this);
    m_target = target;
    install();
    emit targetChanged();
}

void AutoPilotEngageChord::componentComplete()
{
    install();
    // The editor's router may attach after this; come last once everything is in place.
    QTimer::singleShot(0, this, [this] { install(); });
}

void AutoPilotEngageChord::install()
{
    if (!m_target)
        return;
    // Qt runs the latest installed filter first, so removing and adding again moves this one ahead
    // of filters installed since.
    m_target->removeEventFilter(this);
    m_target->installEventFilter(this);
}

bool AutoPilotEngageChord::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if (!isEngageChord(*key))
        return false;
    // Claimed from the window's shortcuts, so the press comes here.
    key->accept();
    // One stroke can arrive as ShortcutOverride and then KeyPress; emitting on the second alone
    // gives one signal.
    if (event->type() == QEvent::KeyPress)
        emit triggered();
    return true;
}

} // namespace qv
