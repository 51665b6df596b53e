#include "ui/kit/HelpTipTracker.h"

#include "ui/kit/HelpTipGate.h"

namespace qv {

HelpTipTracker::HelpTipTracker(QObject* parent)
    : HelpTipTracker(HelpTipGate::shared(), parent)
{
}

HelpTipTracker::HelpTipTracker(HelpTipGate& gate, QObject* parent)
    : QObject(parent)
    , m_gate(gate)
{
    connect(&m_gate, &HelpTipGate::quietChanged, this, [this] {
        if (m_gate.isQuiet())
            m_armed = false;
        update();
    });
}

HelpTipTracker::~HelpTipTracker()
{
    unwatch();
}

void HelpTipTracker::setControl(QQuickItem* control)
{
    if (m_control == control)
        return;
    m_control = control;
    if (m_wanted)
        watch();
    emit controlChanged();
    update();
}

void HelpTipTracker::setWanted(bool wanted)
{
    if (m_wanted == wanted)
        return;
    m_wanted = wanted;
    // A tip wanted while a drag or a menu is on waits for the pointer to come back after it.
    m_armed = wanted && !m_gate.isQuiet();
    if (wanted)
        watch();
    else
        unwatch();
    emit wantedChanged();
    update();
}

void HelpTipTracker::dismiss()
{
    // Only a tip that is showing (or waiting out its delay) is sent away: one that has not
    // been able to open yet (its control not yet in a window) opens once it can.
    if (!m_open)
        return;
    m_armed = false;
    update();
}

void HelpTipTracker::followControl()
{
    // Arriving in a window is no move; only a change of where the tip was opened is.
    if (m_open && (!m_control || m_control->window() != m_openWindow || m_control->mapToScene({}) != m_openAt))
        dismiss();
    update();
}

void HelpTipTracker::watch()
{
    unwatch();
    if (!m_control)
        return;
    // Position in the window changes only through the control's or an ancestor's own
    // position, or a change of parent or window; size changes move nothing by themselves.
    const auto moved = [this] { followControl(); };
    // A new ancestor chain is watched anew.
    const auto reparented = [this] {
        followControl();
        if (m_wanted)
            watch();
    };
    for (QQuickItem* item = m_control; item; item = item->parentItem()) {
        m_watches << connect(item, &QQuickItem::xChanged, this, moved)
                  << connect(item, &QQuickItem::yChanged, this, moved)
                  << connect(item, &QQuickItem::parentChanged, this, reparented);
    }
    // Effective states: an ancestor's change reaches the control's own signal.
    const auto reach = [this] {
        if (!reachable())
            dismiss();
        else
            update();
    };
    m_watches << connect(m_control, &QQuickItem::windowChanged, this, moved)
              << connect(m_control, &QQuickItem::enabledChanged, this, reach)
              << connect(m_control, &QQuickItem::visibleChanged, this, reach)
              << connect(m_control, &QObject::destroyed, this, moved);
}

void HelpTipTracker::unwatch()
{
    for (const QMetaObject::Connection& c : std::as_const(m_watches))
        disconnect(c);
    m_watches.clear();
}

bool HelpTipTracker::reachable() const
{
    const QQuickItem* control = m_control;
    return control && control->window() && control->isVisible() && control->isEnabled();
}

void HelpTipTracker::update()
{
    const bool open = m_wanted && m_armed && !m_gate.isQuiet() && reachable();
    if (open == m_open)
        return;
    m_open = open;
    m_openWindow = open ? m_control->window() : nullptr;
    m_openAt = open ? m_control->mapToScene({}) : QPointF();
    emit openChanged();
}

} // namespace qv
