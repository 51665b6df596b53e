/*
 * Works out how the autopilot pill looks and keeps that look current for one controller.
 * autoPillLook() maps a set of inputs and a palette to a complete look, with no state of its own.
 * The model holds the inputs that come from the view and reads the rest from the controller. Its
 * setters ignore an unchanged value; a real change, like the controller's signals, leads to
 * refresh(), which rebuilds the look from scratch and emits changed().
 */
#include "autopilot/views/AutoPilotPill.h"

#include "autopilot/AutoPilotController.h"
#include "ui/kit/BrandColors.h"
#include "ui/kit/Palette.h"

namespace qv {

namespace {

// Scales the colour's own alpha instead of replacing it: alpha 0.5 with opacity 0.28 gives 0.14.
// The colour is taken by value, so the caller's stays as it was.
QColor withOpacity(QColor color, double opacity)
{
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

// A live run shows its mode's title, except `task`, which stays "Auto". Running and deciding share
// a label, so the text does not flicker between turns: a `harden` run reads "Harden" throughout,
// then "Done" or "Stuck".
QString pillLabel(AutoPillState state, AutoPilotMode mode)
{
    switch (state) {
    case AutoPillState::idle: return QStringLiteral("Auto");
    case AutoPillState::finished: return QStringLiteral("Done");
    case AutoPillState::stopped: return QStringLiteral("Stuck");
    case AutoPillState::running:
    case AutoPillState::deciding: return mode == AutoPilotMode::task ? QStringLiteral("Auto") : AutoPilotModes::title(mode);
    }
    return {};
}

QString pillSymbol(AutoPillState state, AutoPilotMode mode)
{
    switch (state) {
    case AutoPillState::idle: return QStringLiteral("bolt.fill");
    case AutoPillState::finished: return QStringLiteral("checkmark.seal.fill");
    case AutoPillState::stopped: return QStringLiteral("exclamationmark.triangle.fill");
    case AutoPillState::running:
    case AutoPillState::deciding: return AutoPilotModes::icon(mode);
    }
    return {};
}

QString pillTooltip(AutoPillState state, AutoPilotMode mode, CodingAgent agent)
{
    switch (state) {
    case AutoPillState::idle: return QStringLiteral("Auto — pick a mode and let AI drive this agent");
    case AutoPillState::running:
        return QStringLiteral("Auto (%1) is managing %2").arg(AutoPilotModes::title(mode), agent.displayName());
    case AutoPillState::deciding: return QStringLiteral("Auto is deciding the next prompt");
    case AutoPillState::finished: return QStringLiteral("Auto finished — open for details");
    case AutoPillState::stopped: return QStringLiteral("Auto stopped — open for details");
    }
    return {};
}

} // namespace

// Folds six phases into five states: observing and waiting look the same. The phase's reason is
// dropped here.
AutoPillState autoPillState(const AutoPilotPhase& phase)
{
    switch (phase.kind()) {
    case AutoPilotPhase::Kind::off: return AutoPillState::idle;
    case AutoPilotPhase::Kind::observing:
    case AutoPilotPhase::Kind::waiting: return AutoPillState::running;
    case AutoPilotPhase::Kind::thinking: return AutoPillState::deciding;
    case AutoPilotPhase::Kind::done: return AutoPillState::finished;
    case AutoPilotPhase::Kind::stuck: return AutoPillState::stopped;
    }
    return AutoPillState::idle;
}

AutoPillLook autoPillLook(const AutoPillInputs& in, const Palette& palette)
{
    AutoPillLook look;
    // Set first, because the symbol, label, colours and tooltip below all depend on it.
    look.state = autoPillState(in.phase);
    const bool live = isLive(look.state);
    const bool idle = look.state == AutoPillState::idle;
    const bool engaged = in.hovering || in.open;
    const bool roomy = in.room == PaneRoom::roomy;

    look.symbol = pillSymbol(look.state, in.mode);
    // In any other room the label keeps its default and the symbol has to tell the state.
    if (roomy)
        look.label = pillLabel(look.state, in.mode);
    // The count goes away when the run ends: 3 turns sent show "3" while live and nothing once
    // done or stuck. Zero is not shown either.
    if (live && in.turnsSent > 0)
        look.count = QString::number(in.turnsSent);
    look.chevron = idle && roomy;
    look.pulses = look.state == AutoPillState::deciding;
    look.ring = live;

    const QColor clear(Qt::transparent);
    switch (look.state) {
    // Hovering and an open popover change nothing here; only the idle look responds to them. The
    // dark palette gets the stronger tint, 0.28 against 0.10.
    case AutoPillState::running:
    case AutoPillState::deciding:
        look.foreground = palette.textPrimary;
        look.fill = withOpacity(brandDeepBlue(), palette.isDark ? 0.28 : 0.10);
        look.border = clear;
        look.shadow = withOpacity(brandBlue(), palette.isDark ? 0.45 : 0.22);
        look.shadowRadius = 4;
        break;
    case AutoPillState::idle:
        look.foreground = engaged ? palette.textPrimary : palette.textFaint;
        look.fill = engaged ? palette.hoverFill : clear;
        look.border = engaged ? palette.blockStroke : clear;
        look.borderWidth = engaged ? 1 : 0;
        look.shadow = clear;
        break;
    // Both endings share one chip and differ in foreground colour, besides their symbol, label and
    // tooltip.
    case AutoPillState::finished:
    case AutoPillState::stopped:
        look.foreground = look.state == AutoPillState::finished ? palette.statusRunning : palette.warning;
        look.fill = palette.chipFill;
        look.border = palette.blockStroke;
        look.borderWidth = 1;
        look.shadow = clear;
        break;
    }
    look.tooltip = pillTooltip(look.state, in.mode, in.agent);
    // The objective wins; the last reason stands in only while there is no objective.
    look.accessibilityValue = in.objective.isEmpty() ? in.lastReason : in.objective;
    return look;
}

// --- The model

AutoPilotPillModel::AutoPilotPillModel(QObject* parent) : QObject(parent)
{
    // Gives m_look a computed value before any setter has run.
    refresh();
}

void AutoPilotPillModel::setController(AutoPilotController* controller)
{
    // Without this, setting the same controller again would drop and remake every connection for
    // nothing.
    if (m_controller == controller)
        return;
    // The old controller must be cut off first, or its signals would go on refreshing a pill that
    // now shows another one.
    for (const auto& connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();
    m_controller = controller;
    if (controller) {
        // One loop can cover these signals because their member-pointer types are identical; one
        // with a different signature would need its own connect.
        for (auto signal : {&AutoPilotController::phaseChanged, &AutoPilotController::modeChanged,
                            &AutoPilotController::objectiveChanged, &AutoPilotController::turnsSentChanged,
                            &AutoPilotController::lastReasonChanged})
            m_connections << connect(controller, signal, this, &AutoPilotPillModel::refresh);
        // Without this, the pill would go on showing the last run of a controller that is gone.
        m_connections << connect(controller, &QObject::destroyed, this, &AutoPilotPillModel::refresh);
    }
    refresh();
}

QObject* AutoPilotPillModel::controllerObject() const
{
    return m_controller.data();
}

void AutoPilotPillModel::setControllerObject(QObject* controller)
{
    // The cast gives null for null and for an object of another type, and either detaches the pill
    // from its controller.
    setController(qobject_cast<AutoPilotController*>(controller));
}

void AutoPilotPillModel::setAgent(CodingAgent agent)
{
    if (m_agent == agent)
        return;
    m_agent = agent;
    refresh();
}

void AutoPilotPillModel::setAgentRawValue(const QString& raw)
{
    // An unknown raw value is ignored and the current agent stays.
    if (const auto agent = CodingAgent::fromRawValue(raw))
        setAgent(*agent);
}

void AutoPilotPillModel::setRoom(PaneRoom room)
{
    if (m_room == room)
        return;
    m_room = room;
    refresh();
}

void AutoPilotPillModel::setRoomValue(int room)
{
    // Checked before the cast to size_t, which would turn -1 into a huge index. Out-of-range
    // values leave the room unchanged.
    if (room >= 0 && room < int(allPaneRooms.size()))
        setRoom(allPaneRooms[size_t(room)]);
}

void AutoPilotPillModel::setHovering(bool hovering)
{
    if (m_hovering == hovering)
        return;
    m_hovering = hovering;
    refresh();
}

void AutoPilotPillModel::setOpen(bool open)
{
    if (m_open == open)
        return;
    m_open = open;
    refresh();
}

void AutoPilotPillModel::setDark(bool dark)
{
    if (m_dark == dark)
        return;
    m_dark = dark;
    refresh();
}

// Read from the palette at each call and not kept in m_look, so it follows m_dark directly, as
// chevronColor() does.
QColor AutoPilotPillModel::countColor() const
{
    return (m_dark ? Palette::dark() : Palette::light()).textSecondary;
}

QColor AutoPilotPillModel::chevronColor() const
{
    return (m_dark ? Palette::dark() : Palette::light()).textFaint;
}

void AutoPilotPillModel::refresh()
{
    AutoPillInputs inputs;
    // With no controller these inputs keep their defaults, so nothing of an earlier run is carried
    // over.
    if (m_controller) {
        inputs.phase = m_controller->phase();
        inputs.mode = m_controller->mode();
        inputs.turnsSent = m_controller->turnsSent();
        inputs.objective = m_controller->objective();
        inputs.lastReason = m_controller->lastReason();
    }
    inputs.agent = m_agent;
    inputs.room = m_room;
    inputs.hovering = m_hovering;
    inputs.open = m_open;
    m_look = autoPillLook(inputs, m_dark ? Palette::dark() : Palette::light());
    // Emitted after m_look is replaced, so listeners read the new look. It is sent even when the
    // new look equals the old one.
    emit changed();
}

} // namespace qv
