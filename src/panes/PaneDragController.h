#pragma once

#include "PaneDragGhost.h"
#include "PaneDragMouseEvent.h"
#include "PaneDragPhase.h"
#include "PaneDragPlatform.h"
#include "PaneDropHighlight.h"
#include "PaneLayout.h"
#include "ui/kit/EventMonitor.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

namespace qv {

// The state of one pane drag, and the registry of the views that take part in it.
//
// Views register as drag regions: pane headers and no-drag areas under their pane id,
// sidebar workspace rows under their workspace id, and the sidebar as a whole. The event tap
// asks at a press which pane's header was hit (`headerPane`) and whether the press lies in a
// no-drag area (`isExcluded`), then starts the drag (`begin`), follows it (`move`) and ends
// it on release (`end`). While a drag is on, every move works out whether the pointer is over
// a sidebar workspace that would take the pane as a new tab, over the sidebar, or over the
// canvas and which other pane a drop would swap with; the release runs the owner's new-tab
// or swap callback.
//
// Regions are held weakly: a view that goes away is pruned the next time its list is
// touched. Between operations `source` is set exactly when the phase is not idle, the ghost
// whenever the source is, the target only in the canvas phase, and the eligible workspaces
// are empty while no drag is on. Main thread only.
class PaneDragController : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool dragging READ isDragging NOTIFY sourceChanged)
    Q_PROPERTY(QPointF pointer READ pointer NOTIFY pointerChanged)
    Q_PROPERTY(QPointF overlayPointer READ overlayPointer NOTIFY overlayPointerChanged)
public:
    using SwapHandler = std::function<void(const QUuid& source, const QUuid& target)>;
    using TabPredicate = std::function<bool(const QUuid& source, const QString& workspaceID)>;
    using TabHandler = std::function<void(const QUuid& source, const QString& workspaceID)>;

    // The drag snaps to the pane nearest the pointer within this many points.
    static constexpr double targetTolerance = 8;

    explicit PaneDragController(PaneDragPlatform& platform, QObject* parent = nullptr);
    // Tests watch the mouse-up monitor through their own installation.
    PaneDragController(PaneDragPlatform& platform, EventMonitor::InstallLocal installLocal,
                       EventMonitor::Remove remove, QObject* parent = nullptr);
    // Pops a cursor still pushed; the monitor holder removes what it installed.
    ~PaneDragController() override;

    // Published state.
    const std::optional<QUuid>& source() const { return m_source; }
    const std::optional<PaneDragGhost>& ghost() const { return m_ghost; }
    QPointF pointer() const { return m_pointer; }
    QPointF overlayPointer() const { return m_overlayPointer; }
    const std::optional<QUuid>& target() const { return m_target; }
    const PaneDragPhase& phase() const { return m_phase; }
    const QSet<QString>& eligibleWorkspaceIDs() const { return m_eligibleWorkspaceIDs; }
    bool isDragging() const { return m_source.has_value(); }

    // Written by the canvas.
    const std::optional<PaneLayout>& layout() const { return m_layout; }
    void setLayout(std::optional<PaneLayout> layout) { m_layout = std::move(layout); }
    void setOnSwap(SwapHandler handler) { m_onSwap = std::move(handler); }
    void setCanCreateTab(TabPredicate predicate) { m_canCreateTab = std::move(predicate); }
    void setOnCreateTab(TabHandler handler) { m_onCreateTab = std::move(handler); }

    // Written by the root overlay view while it is shown.
    const QObject* rootOverlay() const { return m_rootOverlay.data(); }
    void setRootOverlay(QObject* overlay) { m_rootOverlay = overlay; }
    // Clears the slot only while it still holds this overlay.
    void clearRootOverlay(const QObject* overlay);

    bool cursorPushed() const { return m_cursorPushed; }
    bool suppressedUntilRelease() const { return m_suppressedUntilRelease; }
    const EventMonitor& mouseUpMonitor() const { return m_mouseUpMonitor; }

    // Refused while suppressed after a cancel, and with fewer than two panes laid out; a
    // drag already on is reset first either way.
    void begin(const QUuid& pane, const PaneDragGhost& ghost);
    // `pointer` is in the canvas's top-left space, the space of `layout`.
    void move(const PaneDragMouseEvent& event, QPointF pointer);
    // Runs the drop's callback, if any, then abandons. Without a drag it only clears.
    void end();
    // Escape: drops the drag without committing; no drag can begin until the button is
    // released or pressed again.
    void cancel();
    void reset();
    void abandon();

    std::optional<PaneDropHighlight> highlight(const QString& workspaceID) const;

    // The pane whose first usable header region holds the event's position.
    std::optional<QUuid> headerPane(const PaneDragMouseEvent& event);
    // Hidden no-drag views count.
    bool isExcluded(const QUuid& pane, const PaneDragMouseEvent& event);

    void registerHeader(QObject* view, const QUuid& pane);
    void unregisterHeader(QObject* view, const QUuid& pane);
    void registerExclusion(QObject* view, const QUuid& pane);
    void unregisterExclusion(QObject* view, const QUuid& pane);
    void registerWorkspace(QObject* view, const QString& workspaceID);
    void unregisterWorkspace(QObject* view, const QString& workspaceID);
    void registerSidebar(QObject* view);
    void unregisterSidebar(QObject* view);

    // Live registrations, for the region reporters' tests.
    qsizetype headerRegionCount(const QUuid& pane) const;
    qsizetype exclusionCount(const QUuid& pane) const;
    qsizetype workspaceRegionCount(const QString& workspaceID) const;
    qsizetype sidebarRegionCount() const;
    bool hasHeaderKey(const QUuid& pane) const { return m_headerRegions.contains(pane); }
    bool hasExclusionKey(const QUuid& pane) const { return m_exclusions.contains(pane); }
    bool hasWorkspaceKey(const QString& workspaceID) const { return m_workspaceRegions.contains(workspaceID); }

signals:
    void sourceChanged();
    void ghostChanged();
    void pointerChanged();
    void overlayPointerChanged();
    void targetChanged();
    void phaseChanged();
    void eligibleWorkspaceIDsChanged();

private:
    using Regions = QList<QPointer<QObject>>;
    struct WorkspaceHit {
        QSet<QString> eligible;
        std::optional<QString> hit;
    };

    void installMouseUpMonitor();
    bool belongs(const QObject* view, const PaneDragMouseEvent& event) const;
    std::optional<PaneRect> headerFrame(const QUuid& pane, const PaneDragMouseEvent& event);
    bool isOverSidebar(const PaneDragMouseEvent& event);
    WorkspaceHit workspaceHit(const PaneDragMouseEvent& event, const QUuid& source);

    PaneDragPlatform& m_platform;

    std::optional<QUuid> m_source;
    std::optional<PaneDragGhost> m_ghost;
    QPointF m_pointer;
    QPointF m_overlayPointer;
    std::optional<QUuid> m_target;
    PaneDragPhase m_phase = PaneDragPhase::idle();
    QSet<QString> m_eligibleWorkspaceIDs;

    std::optional<PaneLayout> m_layout;
    SwapHandler m_onSwap;
    TabPredicate m_canCreateTab;
    TabHandler m_onCreateTab;

    bool m_cursorPushed = false;
    EventMonitor m_mouseUpMonitor;
    QHash<QUuid, Regions> m_headerRegions;
    QHash<QUuid, Regions> m_exclusions;
    // Ordered, so workspace hits are decided in plain string order of the ids.
    QMap<QString, Regions> m_workspaceRegions;
    Regions m_sidebarRegions;
    QPointer<QObject> m_rootOverlay;
    bool m_suppressedUntilRelease = false;
};

} // namespace qv
