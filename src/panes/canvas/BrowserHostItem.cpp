#include "BrowserHostItem.h"

#include "panes/browser/QuickWebViewHost.h"

#include <QQuickWindow>

namespace qv {

namespace {

QuickWebViewHost* hostOf(BrowserSession* session)
{
    return session ? dynamic_cast<QuickWebViewHost*>(session->webView()) : nullptr;
}

} // namespace

BrowserHostItem::BrowserHostItem(QQuickItem* parent) : QQuickItem(parent) {}

BrowserHostItem::~BrowserHostItem()
{
    dismantle();
}

void BrowserHostItem::setSession(BrowserSession* session)
{
    if (m_session == session)
        return;
    dismantle();
    m_session = session;
    emit sessionChanged();
    if (isComponentComplete())
        mount();
}

void BrowserHostItem::setPaneVisible(bool visible)
{
    if (m_visible == visible)
        return;
    m_visible = visible;
    emit paneVisibleChanged();
    apply();
}

void BrowserHostItem::setPaneFocused(bool focused)
{
    if (m_focused == focused)
        return;
    m_focused = focused;
    apply();
    emit paneFocusedChanged();
}

QQuickItem* BrowserHostItem::viewItem() const
{
    QuickWebViewHost* host = hostOf(m_mounted);
    return host && host->item() && host->item()->parentItem() == this ? host->item() : nullptr;
}

void BrowserHostItem::componentComplete()
{
    QQuickItem::componentComplete();
    mount();
}

void BrowserHostItem::mount()
{
    QuickWebViewHost* host = hostOf(m_session);
    if (!host)
        return;
    host->attach(this);
    m_mounted = m_session;
    // A new mount has seen no focus yet: a pane that is focused already takes it now.
    m_wasFocused = false;
    apply();
}

void BrowserHostItem::dismantle()
{
    QuickWebViewHost* host = hostOf(m_mounted);
    if (!host)
        return;
    // The view stays with its session, hidden until a body shows it again.
    m_mounted->webView()->setHidden(true);
    host->detach(this);
    m_mounted = nullptr;
}

void BrowserHostItem::apply()
{
    QuickWebViewHost* host = hostOf(m_mounted);
    if (!host)
        return;
    m_mounted->webView()->setHidden(!m_visible);
    if (m_focused && !m_wasFocused)
        QMetaObject::invokeMethod(this, &BrowserHostItem::focusStep, Qt::QueuedConnection);
    m_wasFocused = m_focused;
}

void BrowserHostItem::focusStep()
{
    QQuickItem* view = viewItem();
    if (!view || !view->isVisible() || !view->window())
        return;
    view->forceActiveFocus(Qt::OtherFocusReason);
}

} // namespace qv
