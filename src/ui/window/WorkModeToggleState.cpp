#include "ui/window/WorkModeToggleState.h"

#include "telemetry/Perf.h"
#include "ui/kit/AssignIfChanged.h"

namespace qv {

WorkModeToggleState::WorkModeToggleState(QObject* parent)
    : QObject(parent)
{
    evaluate();
}

void WorkModeToggleState::setMode(const QString& raw)
{
    if (!assignIfChanged(m_mode, raw))
        return;
    emit modeChanged();
    evaluate();
}

QVariantList WorkModeToggleState::segments() const
{
    QVariantList list;
    for (WorkMode mode : allWorkModes())
        list.append(QVariantMap{{QStringLiteral("raw"), rawValue(mode)},
                                {QStringLiteral("title"), title(mode)},
                                {QStringLiteral("help"), help(mode)}});
    return list;
}

int WorkModeToggleState::selectedIndex() const
{
    const auto mode = workModeFromRawValue(m_mode);
    return mode ? indexOf(*mode) : -1;
}

QString WorkModeToggleState::valueText() const
{
    const auto mode = workModeFromRawValue(m_mode);
    return mode ? title(*mode) : QString();
}

void WorkModeToggleState::activate(int index)
{
    const auto mode = modeAt(index);
    if (!mode || index == selectedIndex())
        return;
    request(*mode);
}

void WorkModeToggleState::increment()
{
    const int index = selectedIndex();
    if (index < 0)
        return;
    if (const auto next = modeAt(index + 1))
        request(*next);
}

void WorkModeToggleState::decrement()
{
    const int index = selectedIndex();
    if (index < 0)
        return;
    if (const auto previous = modeAt(index - 1))
        request(*previous);
}

void WorkModeToggleState::hoverEntered(int index)
{
    const auto mode = modeAt(index);
    if (!mode || m_hovered == mode)
        return;
    m_hovered = mode;
    emit hoveredIndexChanged();
    evaluate();
}

void WorkModeToggleState::hoverLeft(int index)
{
    const auto mode = modeAt(index);
    if (!mode || m_hovered != mode)
        return;
    m_hovered.reset();
    emit hoveredIndexChanged();
    evaluate();
}

int WorkModeToggleState::indexOf(WorkMode mode)
{
    const auto& modes = allWorkModes();
    return int(std::find(modes.begin(), modes.end(), mode) - modes.begin());
}

std::optional<WorkMode> WorkModeToggleState::modeAt(int index)
{
    const auto& modes = allWorkModes();
    if (index < 0 || index >= int(modes.size()))
        return std::nullopt;
    return modes[size_t(index)];
}

void WorkModeToggleState::request(WorkMode mode)
{
    emit modeRequested(rawValue(mode));
}

void WorkModeToggleState::evaluate()
{
    Perf::bodyEval("WorkModeToggle");
}

} // namespace qv
