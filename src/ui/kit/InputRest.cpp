/*
 * An application-wide event filter restarts a single-shot countdown on user input, and its timeout
 * sets the style hints' flash time to 0. The next input puts back the value read at construction.
 * Both ways m_resting changes before restingChanged goes out, so a slot reads the new state.
 */
#include "ui/kit/InputRest.h"

#include <QCoreApplication>
#include <QEvent>
#include <QStyleHints>

namespace qv {

namespace {
InputRest* g_shared = nullptr;
}

InputRest::InputRest(QStyleHints* hints, int restAfterMs, QObject* parent)
    : QObject(parent), m_hints(hints), m_flashTime(hints->cursorFlashTime())
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(restAfterMs);
    connect(&m_timer, &QTimer::timeout, this, &InputRest::rest);
    QCoreApplication::instance()->installEventFilter(this);
    m_timer.start();
    if (!g_shared)
        g_shared = this;
}

InputRest::~InputRest()
{
    // An instance that is not the shared one leaves the pointer alone.
    if (g_shared == this)
        g_shared = nullptr;
    // Ending while resting would otherwise leave the hints' flash time at 0.
    if (m_resting)
        m_hints->setCursorFlashTime(m_flashTime);
}

InputRest* InputRest::shared()
{
    return g_shared;
}

bool InputRest::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::InputMethod:
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::FocusIn:
        wake();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void InputRest::wake()
{
    // An event reaches the filter once for every object it is delivered to: restarting the
    // countdown is all the repeats cost.
    m_timer.start();
    if (!m_resting)
        return;
    m_resting = false;
    m_hints->setCursorFlashTime(m_flashTime);
    emit restingChanged();
}

void InputRest::rest()
{
    if (m_resting)
        return;
    m_resting = true;
    // At a desktop flash time of 0 there is nothing to stop, so only the state changes.
    if (m_flashTime > 0)
        m_hints->setCursorFlashTime(0);
    emit restingChanged();
}

} // namespace qv
