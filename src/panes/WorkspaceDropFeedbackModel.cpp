#include "WorkspaceDropFeedbackModel.h"

#include "ui/kit/AssignIfChanged.h"

namespace qv {

void WorkspaceDropFeedbackModel::setController(PaneDragController* controller)
{
    if (m_controller == controller)
        return;
    for (const auto& c : std::exchange(m_watch, {}))
        disconnect(c);
    m_controller = controller;
    if (controller) {
        // The light changes only with the phase or the eligible set, never with the pointer.
        m_watch << connect(controller, &PaneDragController::phaseChanged, this, &WorkspaceDropFeedbackModel::refresh)
                << connect(controller, &PaneDragController::eligibleWorkspaceIDsChanged, this,
                           &WorkspaceDropFeedbackModel::refresh)
                << connect(controller, &QObject::destroyed, this, &WorkspaceDropFeedbackModel::refresh);
    }
    emit changed();
    refresh();
}

void WorkspaceDropFeedbackModel::setWorkspaceID(const QString& id)
{
    if (!assignIfChanged(m_workspaceID, id))
        return;
    emit changed();
    refresh();
}

void WorkspaceDropFeedbackModel::setTargetsEnabled(bool enabled)
{
    if (!assignIfChanged(m_targetsEnabled, enabled))
        return;
    emit changed();
    refresh();
}

void WorkspaceDropFeedbackModel::refresh()
{
    QString light;
    const bool asked = m_controller && m_targetsEnabled;
    if (const auto lit = asked ? m_controller->highlight(m_workspaceID) : std::nullopt)
        light = *lit == PaneDropHighlight::active ? QStringLiteral("active") : QStringLiteral("armed");
    if (assignIfChanged(m_highlight, light))
        emit highlightChanged();
}

} // namespace qv
