#pragma once

#include "EmptyPaneAgentsModel.h"

#include "app/workspaces/Workspace.h"
#include "panes/NewPaneMenu.h"

#include <QObject>
#include <QPointer>

namespace qv {

class AgentAvailability;

// The launcher an empty workspace shows: the agents that can start now, the ones that are
// not installed (with their install hints, behind a toggle), and a launch that gives the
// workspace its first tab.
//
// Until the availability's first probe has finished every agent is offered, dimmed and
// disabled, and nothing counts as missing; afterwards the plain shell and the installed
// tools are offered and the rest are missing. Both lists keep declaration order.
class EmptyPaneLauncher : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString heading READ heading NOTIFY headingChanged)
    Q_PROPERTY(bool hasProbed READ hasProbed NOTIFY availabilityChanged)
    Q_PROPERTY(bool showingAll READ showingAll NOTIFY showingAllChanged)
    Q_PROPERTY(QString toggleText READ toggleText NOTIFY toggleTextChanged)
    Q_PROPERTY(QString toggleSymbol READ toggleSymbol NOTIFY toggleTextChanged)
    Q_PROPERTY(qv::EmptyPaneAgentsModel* installedAgents READ installedAgents CONSTANT)
    Q_PROPERTY(qv::EmptyPaneAgentsModel* missingAgents READ missingAgents CONSTANT)
public:
    static constexpr qreal kGridSpacing = 10;
    static constexpr qreal kInstalledMinColumn = 150;
    static constexpr qreal kInstalledMaxWidth = 360;
    static constexpr qreal kMissingMinColumn = 230;
    static constexpr qreal kMissingMaxWidth = 480;

    explicit EmptyPaneLauncher(QObject* parent = nullptr);

    // The application's shared instance unless a test hands in its own.
    void setAvailability(AgentAvailability* availability);
    AgentAvailability& availability() const;
    void setMenu(NewPaneMenu menu);
    const NewPaneMenu& menu() const { return m_menu; }

    QString heading() const;
    bool hasProbed() const;
    bool showingAll() const { return m_showingAll; }
    QString toggleText() const;
    QString toggleSymbol() const;
    EmptyPaneAgentsModel* installedAgents() const { return m_installed; }
    EmptyPaneAgentsModel* missingAgents() const { return m_missing; }

    static QList<CodingAgent> installedAgents(const AgentAvailability& availability);
    static QList<CodingAgent> missingAgents(const AgentAvailability& availability);

    // An adaptive grid: as many columns of at least `minimum` as fit in the width (itself
    // at most `maximum`), at least one.
    static int columns(qreal available, qreal minimum, qreal maximum, qreal spacing = kGridSpacing);
    Q_INVOKABLE static int installedColumns(qreal available);
    Q_INVOKABLE static int missingColumns(qreal available);

    // Starts the availability's probe unless it has one or ran one.
    Q_INVOKABLE void probe();
    Q_INVOKABLE void toggleShowingAll();
    // A new terminal for the agent in the workspace's first tab. Nothing before the first
    // probe has finished or for an agent not offered.
    Q_INVOKABLE bool launch(const QString& agentRawValue);

signals:
    void headingChanged();
    void availabilityChanged();
    void showingAllChanged();
    void toggleTextChanged();

private:
    void refresh();

    QPointer<AgentAvailability> m_availability;
    NewPaneMenu m_menu;
    bool m_showingAll = false;
    EmptyPaneAgentsModel* m_installed;
    EmptyPaneAgentsModel* m_missing;
};

} // namespace qv
