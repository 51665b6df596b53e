#include "ui/kit/ClickablePointer.h"

#include <QCursor>
#include <QGuiApplication>

namespace qv {

namespace {
class ApplicationCursorStack final : public CursorStack {
public:
    void pushPointingHand() override { QGuiApplication::setOverrideCursor(QCursor(Qt::PointingHandCursor)); }
    void pushClosedHand() override { QGuiApplication::setOverrideCursor(QCursor(Qt::ClosedHandCursor)); }
    void pushResizeLeftRight() override { QGuiApplication::setOverrideCursor(QCursor(Qt::SplitHCursor)); }
    void pushResizeUpDown() override { QGuiApplication::setOverrideCursor(QCursor(Qt::SplitVCursor)); }
    void pop() override { QGuiApplication::restoreOverrideCursor(); }
};
} // namespace

CursorStack& CursorStack::application()
{
    static ApplicationCursorStack stack;
    return stack;
}

ClickablePointer::ClickablePointer(QObject* parent)
    : QObject(parent)
    , m_stack(&CursorStack::application())
{
}

ClickablePointer::~ClickablePointer()
{
    release();
}

void ClickablePointer::setClickable(bool clickable)
{
    if (m_clickable == clickable)
        return;
    m_clickable = clickable;
    emit changed();
}

void ClickablePointer::setEnabled(bool enabled)
{
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    if (!enabled)
        release();
    emit changed();
}

void ClickablePointer::setHost(Host host)
{
    if (m_host == host)
        return;
    m_host = host;
    emit changed();
}

void ClickablePointer::setHovered(bool hovered)
{
    if (m_hovered == hovered)
        return;
    m_hovered = hovered;
    // Only a non-key panel pushes; a hand pushed before the host changed is still popped.
    const bool wanted = m_host == Host::NonKeyPanel && hovered && m_clickable && m_enabled;
    if (wanted != m_holdingHand) {
        m_holdingHand = wanted;
        if (wanted)
            m_stack->pushPointingHand();
        else
            m_stack->pop();
    }
    emit changed();
}

Qt::CursorShape ClickablePointer::cursorShape() const
{
    return m_clickable && m_enabled ? Qt::PointingHandCursor : Qt::ArrowCursor;
}

void ClickablePointer::disappear()
{
    release();
    emit changed();
}

void ClickablePointer::release()
{
    if (!m_holdingHand)
        return;
    m_holdingHand = false;
    m_stack->pop();
}

} // namespace qv
