#include "TerminalHostView.h"

#include "TerminalDropHostView.h"
#include "terminal/PerformanceTerminalView.h"
#include "terminal/TerminalModeSwitchTiming.h"
#include "ui/kit/AssignIfChanged.h"
#include "ui/kit/Palette.h"
#include "ui/kit/ThemePalette.h"

#include <QElapsedTimer>

#include <cmath>

namespace qv {

namespace {

const TerminalChrome& chromeOf(const ThemePalette* theme)
{
    return theme ? theme->value().terminal : Palette::dark().terminal;
}

// The first terminal view among the container's own children.
PerformanceTerminalView* hostedView(const QQuickItem* container)
{
    for (QQuickItem* child : container->childItems()) {
        if (auto* view = qobject_cast<PerformanceTerminalView*>(child))
            return view;
    }
    return nullptr;
}

} // namespace

TerminalHostView::TerminalHostView(QQuickItem* parent)
    : QQuickItem(parent)
    , m_container(new TerminalDropHostView(this))
{
    m_noticeTimer.setSingleShot(true);
    m_noticeTimer.setInterval(kNoticeMs);
    connect(&m_noticeTimer, &QTimer::timeout, this, [this] { showNotice({}); });
}

TerminalHostView::~TerminalHostView()
{
    dismantleContainer();
}

double TerminalHostView::clampedZoom(double zoom)
{
    if (!std::isfinite(zoom))
        return 1.0;
    return std::clamp(zoom, kMinZoom, kMaxZoom);
}

void TerminalHostView::setSession(TerminalSession* session)
{
    if (session == m_session)
        return;
    if (m_made) {
        // Another pane's session in the same place: the previous view leaves with its pane.
        dismantleContainer();
        if (QQuickItem* old = m_container->terminalView(); old && old->parentItem() == m_container)
            old->setParentItem(nullptr);
        m_container->placeTerminalView(nullptr);
        m_made = false;
    }
    m_session = session;
    inputChanged();
}

void TerminalHostView::setPaneVisible(bool visible)
{
    if (assignIfChanged(m_visible, visible))
        inputChanged();
}

void TerminalHostView::setFocused(bool focused)
{
    if (assignIfChanged(m_focused, focused))
        inputChanged();
}

void TerminalHostView::setTheme(ThemePalette* theme)
{
    if (assignIfChanged(m_theme, theme))
        inputChanged();
}

void TerminalHostView::setFontSize(double size)
{
    if (assignIfChanged(m_fontSize, size))
        inputChanged();
}

void TerminalHostView::setContentZoom(double zoom)
{
    if (assignIfChanged(m_contentZoom, zoom))
        inputChanged();
}

void TerminalHostView::inputChanged()
{
    emit inputsChanged();
    if (!m_complete || !m_session)
        return;
    if (m_made)
        updateContainer();
    else
        makeContainer();
}

void TerminalHostView::componentComplete()
{
    QQuickItem::componentComplete();
    m_complete = true;
    if (m_session && !m_made)
        makeContainer();
}

void TerminalHostView::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    m_container->setSize(newGeometry.size());
}

void TerminalHostView::applyAppearanceAndZoom()
{
    m_session->applyAppearance(chromeOf(m_theme), m_fontSize);
    PerformanceTerminalView* view = m_session->terminalView();
    if (!view)
        return;
    const double zoom = clampedZoom(m_contentZoom);
    if (view->contentZoom() != zoom) {
        view->setContentZoom(zoom);
        if (!view->presentationSuspended())
            view->syncMetalScale();
    }
}

void TerminalHostView::makeContainer()
{
    m_made = true;
    applyAppearanceAndZoom();
    m_session->setHidden(!m_visible);
    m_wasFocused = false;
    m_container->setSize(size());
    configureContainer();
    // A pane built focused takes the keyboard once, like one that becomes focused later.
    updateContainer();
}

void TerminalHostView::configureContainer()
{
    m_container->placeTerminalView(m_session->terminalView());
    QPointer<TerminalSession> session = m_session;
    m_container->onFileDropTargeted = [session](bool targeted) {
        if (session && session->isFileDropTargeted() != targeted)
            session->setFileDropTargeted(targeted);
    };
    m_container->onDropFiles = [session](const QList<LocalFileAttachment>& items) {
        return session ? session->insertDroppedFiles(items) : false;
    };
    QPointer<TerminalHostView> self(this);
    m_container->onDropRefused = [self](const QString& name) {
        if (self)
            self->showNotice(tr("Not inserted: “%1” has a control character in its name.")
                                 .arg(TerminalDropHostView::visibleName(name)));
    };
    m_container->setAcceptsDrops(m_visible);
}

void TerminalHostView::applyVisibility()
{
    TerminalModeSwitchTiming* timing = TerminalModeSwitchTiming::installed();
    const bool timed = timing && timing->tracing();
    QElapsedTimer clock;
    if (timed)
        clock.start();
    m_session->setHidden(!m_visible);
    if (m_visible)
        m_session->armMetal();
    if (timed)
        timing->note(m_visible ? QStringLiteral("terminal.arm") : QStringLiteral("terminal.hide"),
                     double(clock.nsecsElapsed()) / 1'000'000.0);
}

void TerminalHostView::updateContainer()
{
    configureContainer();
    applyAppearanceAndZoom();
    applyVisibility();
    if (m_focused && !m_wasFocused) {
        ++m_focusRequests;
        // Tied to the view, not to this host: the request stands if another host takes the
        // view before it runs, and goes with the view.
        if (PerformanceTerminalView* view = m_session->terminalView()) {
            QMetaObject::invokeMethod(view, [view] {
                if (view->isVisible() && view->window())
                    view->forceActiveFocus(Qt::OtherFocusReason);
            }, Qt::QueuedConnection);
        }
    }
    m_wasFocused = m_focused;
}

void TerminalHostView::dismantleContainer()
{
    if (m_container->acceptsDrops())
        m_container->setAcceptsDrops(false);
    m_container->onFileDropTargeted = nullptr;
    m_container->onDropFiles = nullptr;
    m_container->onDropRefused = nullptr;
    // Only a view still here is hidden: a host that took it since is showing it.
    if (PerformanceTerminalView* view = hostedView(m_container))
        view->setPresentationRequested(false);
}

void TerminalHostView::showNotice(const QString& text)
{
    if (text.isEmpty())
        m_noticeTimer.stop();
    else
        m_noticeTimer.start();
    if (text == m_dropNotice)
        return;
    m_dropNotice = text;
    emit dropNoticeChanged();
}

} // namespace qv
