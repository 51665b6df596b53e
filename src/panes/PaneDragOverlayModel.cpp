#include "PaneDragOverlayModel.h"

namespace qv {

PaneDragOverlayModel::PaneDragOverlayModel(QObject* parent)
    : QObject(parent)
{
}

void PaneDragOverlayModel::setController(PaneDragController* controller)
{
    if (m_controller == controller)
        return;
    for (const auto& c : std::exchange(m_watch, {}))
        disconnect(c);
    m_controller = controller;
    if (controller) {
        for (auto signal : {&PaneDragController::sourceChanged, &PaneDragController::ghostChanged,
                            &PaneDragController::targetChanged, &PaneDragController::phaseChanged})
            m_watch << connect(controller, signal, this, &PaneDragOverlayModel::refresh);
        m_watch << connect(controller, &PaneDragController::pointerChanged, this,
                           &PaneDragOverlayModel::pointerChanged);
        m_watch << connect(controller, &PaneDragController::overlayPointerChanged, this,
                           &PaneDragOverlayModel::pointerChanged);
        m_watch << connect(controller, &QObject::destroyed, this, &PaneDragOverlayModel::refresh);
    }
    emit controllerChanged();
    refresh();
    emit pointerChanged();
}

void PaneDragOverlayModel::setRootLayer(bool rootLayer)
{
    if (m_rootLayer == rootLayer)
        return;
    m_rootLayer = rootLayer;
    emit changed();
    emit pointerChanged();
}

void PaneDragOverlayModel::setLayout(std::optional<PaneLayout> layout)
{
    m_layout = std::move(layout);
    refresh();
}

std::optional<QRectF> PaneDragOverlayModel::frameOf(const std::optional<QUuid>& pane) const
{
    if (!pane)
        return std::nullopt;
    const std::optional<PaneLayout>& layout = m_layout ? m_layout : (m_controller ? m_controller->layout() : m_layout);
    if (!layout)
        return std::nullopt;
    const auto frame = layout->frame(*pane);
    if (!frame)
        return std::nullopt;
    return QRectF(frame->x, frame->y, frame->width, frame->height);
}

void PaneDragOverlayModel::refresh()
{
    if (m_controller) {
        if (m_controller->ghost())
            m_ghost = m_controller->ghost();
        m_sourceFrame = frameOf(m_controller->source());
        const auto target = frameOf(m_controller->target());
        m_hasTarget = target.has_value();
        if (target)
            m_targetFrame = *target;
    } else {
        m_sourceFrame.reset();
        m_hasTarget = false;
    }
    emit changed();
}

bool PaneDragOverlayModel::dragging() const
{
    return m_controller && m_controller->isDragging();
}

QString PaneDragOverlayModel::dragKey() const
{
    return dragging() ? m_controller->source()->toString(QUuid::WithoutBraces) : QString();
}

bool PaneDragOverlayModel::showsGhost() const
{
    if (!dragging() || !m_controller->ghost())
        return false;
    return m_rootLayer || !m_controller->rootOverlay();
}

QPointF PaneDragOverlayModel::ghostCentre() const
{
    if (!m_controller)
        return {};
    return m_rootLayer ? m_controller->overlayPointer() : m_controller->pointer();
}

QString PaneDragOverlayModel::ghostAgent() const
{
    if (!m_ghost || !m_ghost->mark.agent())
        return {};
    return m_ghost->mark.agent()->rawValue();
}

QString PaneDragOverlayModel::ghostSymbol() const
{
    if (!m_ghost)
        return {};
    switch (m_ghost->mark.kind()) {
    case PaneDragGhost::Mark::Kind::agent: return {};
    case PaneDragGhost::Mark::Kind::browser: return QStringLiteral("globe");
    case PaneDragGhost::Mark::Kind::simulator: return QStringLiteral("iphone");
    case PaneDragGhost::Mark::Kind::files: return QStringLiteral("folder");
    case PaneDragGhost::Mark::Kind::canvas: return QStringLiteral("square.dashed");
    }
    return {};
}

QString PaneDragOverlayModel::ghostLiveness() const
{
    switch (m_ghost ? m_ghost->liveness : PaneDragGhost::Liveness::idle) {
    case PaneDragGhost::Liveness::running: return QStringLiteral("running");
    case PaneDragGhost::Liveness::idle: return QStringLiteral("idle");
    case PaneDragGhost::Liveness::failed: return QStringLiteral("failed");
    }
    return QStringLiteral("idle");
}

void PaneDragOverlayModel::setTheme(ThemePalette* theme)
{
    if (m_theme == theme)
        return;
    m_theme = theme;
    emit changed();
}

QColor PaneDragOverlayModel::livenessColor() const
{
    ThemePalette* theme = m_theme.data();
    if (!theme)
        return Qt::transparent;
    switch (m_ghost ? m_ghost->liveness : PaneDragGhost::Liveness::idle) {
    case PaneDragGhost::Liveness::running: return theme->statusRunning();
    case PaneDragGhost::Liveness::idle: return theme->statusIdle();
    case PaneDragGhost::Liveness::failed: return theme->statusFailed();
    }
    return theme->statusIdle();
}

bool PaneDragOverlayModel::createsTab() const
{
    return m_controller && m_controller->phase().kind() == PaneDragPhase::Kind::workspace;
}

bool PaneDragOverlayModel::isOverTarget() const
{
    return createsTab() || (m_controller && m_controller->target());
}

QString PaneDragOverlayModel::hintSymbol() const
{
    if (!isOverTarget())
        return {};
    return createsTab() ? QStringLiteral("rectangle.stack.badge.plus") : QStringLiteral("arrow.left.arrow.right");
}

QString PaneDragOverlayModel::accessibleLabel() const
{
    QString label = QStringLiteral("Dragging ") + ghostTitle();
    if (createsTab())
        label += QStringLiteral(" — drop to create a new tab");
    else if (isOverTarget())
        label += QStringLiteral(" — drop to swap");
    return label;
}

void PaneDragOverlayModel::cancel()
{
    if (m_controller)
        m_controller->cancel();
}

} // namespace qv
