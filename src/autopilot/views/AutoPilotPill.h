/*
 * Describes the small Auto status pill of a pane header as plain data and hands it to QML. A
 * controller's phase and the header's circumstances are gathered in AutoPillInputs, combined with
 * a palette into an AutoPillLook, and kept by the model as m_look. The look getters read that
 * stored value and compute nothing from the controller themselves. Every property shares the one
 * changed() signal, so a single emission makes QML read all its bindings again.
 */
#pragma once

#include "app/workspaces/CodingAgent.h"
#include "autopilot/AutoPilotController.h"
#include "autopilot/AutoPilotTypes.h"
#include "panes/PaneRoom.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

namespace qv {

class AutoPilotController;
struct Palette;

// What the pill shows, derived from the controller's phase.
enum class AutoPillState { idle, running, deciding, finished, stopped };
AutoPillState autoPillState(const AutoPilotPhase& phase);
// Idle, finished and stopped all count as not live. A state added to the enum is therefore not
// live until it is named here.
inline bool isLive(AutoPillState state)
{
    return state == AutoPillState::running || state == AutoPillState::deciding;
}

// Holds values instead of a controller pointer, so a look can be built without a controller at
// hand. The defaults describe a closed, unhovered pill in a roomy pane with no prompts sent.
struct AutoPillInputs {
    AutoPilotPhase phase;
    AutoPilotMode mode = AutoPilotMode::complete;
    int turnsSent = 0;
    QString objective;
    QString lastReason;
    CodingAgent agent = CodingAgent::claude;
    PaneRoom room = PaneRoom::roomy;
    bool hovering = false;
    bool open = false;
};

// Everything the pill draws in one state; colours are final (opacity applied).
struct AutoPillLook {
    AutoPillState state = AutoPillState::idle;
    QString symbol;
    std::optional<QString> label; // roomy panes only
    std::optional<QString> count; // live and with prompts sent only
    bool chevron = false;
    bool pulses = false; // the symbol, while deciding
    bool ring = false;   // the turning ring, while live
    QColor foreground;
    QColor fill;         // transparent when clear
    QColor border;       // transparent when none
    double borderWidth = 0;
    QColor shadow;       // transparent when none
    double shadowRadius = 0;
    QString tooltip; // also the accessibility label
    QString accessibilityValue;
};

AutoPillLook autoPillLook(const AutoPillInputs& inputs, const Palette& palette);

// Whether a pane gets the pill: never a plain shell, where the service's text would run as
// commands.
inline bool paneShowsAutoPill(CodingAgent agent)
{
    // One value is excluded instead of the allowed ones being listed, so an agent added later gets
    // the pill unless it is ruled out here as well.
    return agent != CodingAgent::shell;
}

// The pill of one pane header, for QML: follows its controller and the header's room,
// hover and open state.
class AutoPilotPillModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* controller READ controllerObject WRITE setControllerObject NOTIFY changed)
    Q_PROPERTY(QString agent READ agentRawValue WRITE setAgentRawValue NOTIFY changed)
    Q_PROPERTY(int room READ roomValue WRITE setRoomValue NOTIFY changed)
    Q_PROPERTY(bool hovering READ hovering WRITE setHovering NOTIFY changed)
    Q_PROPERTY(bool open READ isOpen WRITE setOpen NOTIFY changed)
    Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY changed)
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    Q_PROPERTY(QString symbol READ symbol NOTIFY changed)
    Q_PROPERTY(QString label READ label NOTIFY changed)
    Q_PROPERTY(QString count READ count NOTIFY changed)
    Q_PROPERTY(bool chevron READ chevron NOTIFY changed)
    Q_PROPERTY(bool pulses READ pulses NOTIFY changed)
    Q_PROPERTY(bool ring READ ring NOTIFY changed)
    Q_PROPERTY(QColor foreground READ foreground NOTIFY changed)
    Q_PROPERTY(QColor fill READ fill NOTIFY changed)
    Q_PROPERTY(QColor border READ border NOTIFY changed)
    Q_PROPERTY(double borderWidth READ borderWidth NOTIFY changed)
    Q_PROPERTY(QColor shadow READ shadow NOTIFY changed)
    Q_PROPERTY(double shadowRadius READ shadowRadius NOTIFY changed)
    Q_PROPERTY(QString tooltip READ tooltip NOTIFY changed)
    Q_PROPERTY(QString accessibilityValue READ accessibilityValue NOTIFY changed)
    Q_PROPERTY(bool live READ live NOTIFY changed)
    Q_PROPERTY(QColor countColor READ countColor NOTIFY changed)
    Q_PROPERTY(QColor chevronColor READ chevronColor NOTIFY changed)
public:
    explicit AutoPilotPillModel(QObject* parent = nullptr);

    // Null once the controller has been destroyed, because the member is a QPointer. Check it at
    // each use instead of keeping the raw pointer.
    AutoPilotController* controller() const { return m_controller; }
    void setController(AutoPilotController* controller);
    QObject* controllerObject() const;
    void setControllerObject(QObject* controller);
    CodingAgent agent() const { return m_agent; }
    void setAgent(CodingAgent agent);
    QString agentRawValue() const { return m_agent.rawValue(); }
    void setAgentRawValue(const QString& raw);
    PaneRoom room() const { return m_room; }
    void setRoom(PaneRoom room);
    // QML sees the enum's underlying number, so renumbering PaneRoom changes what bindings read
    // and what they must write.
    int roomValue() const { return int(m_room); }
    void setRoomValue(int room);
    bool hovering() const { return m_hovering; }
    void setHovering(bool hovering);
    bool isOpen() const { return m_open; }
    void setOpen(bool open);
    bool dark() const { return m_dark; }
    void setDark(bool dark);

    // Both conditions must hold: a shell pane with a controller stays hidden, and so does a claude
    // pane without one. A destroyed controller makes this false, but QML reads it again only after
    // changed().
    bool shown() const { return paneShowsAutoPill(m_agent) && m_controller; }
    // This is a reference to the live member, whose contents change with the next look. Copy it to
    // compare before and after.
    const AutoPillLook& look() const { return m_look; }
    QString symbol() const { return m_look.symbol; }
    // QML gets an empty string where the optional is unset, so bindings must test for empty text
    // to hide the label. The count getter below does the same.
    QString label() const { return m_look.label.value_or(QString()); }
    QString count() const { return m_look.count.value_or(QString()); }
    bool chevron() const { return m_look.chevron; }
    bool pulses() const { return m_look.pulses; }
    bool ring() const { return m_look.ring; }
    QColor foreground() const { return m_look.foreground; }
    QColor fill() const { return m_look.fill; }
    QColor border() const { return m_look.border; }
    double borderWidth() const { return m_look.borderWidth; }
    QColor shadow() const { return m_look.shadow; }
    double shadowRadius() const { return m_look.shadowRadius; }
    QString tooltip() const { return m_look.tooltip; }
    QString accessibilityValue() const { return m_look.accessibilityValue; }
    // Taken from the stored look and not from the controller, so it agrees with the ring, count
    // and colours drawn at the same moment.
    bool live() const { return isLive(m_look.state); }
    QColor countColor() const;
    QColor chevronColor() const;

signals:
    void changed();

private:
    void refresh();

    // Does not own the controller; it clears itself when the controller is deleted elsewhere.
    QPointer<AutoPilotController> m_controller;
    QList<QMetaObject::Connection> m_connections;
    CodingAgent m_agent = CodingAgent::claude;
    PaneRoom m_room = PaneRoom::roomy;
    bool m_hovering = false;
    bool m_open = false;
    bool m_dark = true;
    // One snapshot behind all the look getters, so replace it whole to keep symbol, colours and
    // texts in step. As first constructed it is idle, with empty strings and invalid colours.
    AutoPillLook m_look;
};

} // namespace qv
