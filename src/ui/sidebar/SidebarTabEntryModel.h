#pragma once

#include "panes/area/TabCloseShortcut.h"
#include "panes/store/SessionStore.h"
#include "ui/kit/ThemePalette.h"
#include "ui/sidebar/TabRowContent.h"

#include <QColor>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace qv {

class PaneOccupant;
class SessionStorePaneArea;

// One tab of the sidebar's workspace list, wired to its row: finds the tab in the store's
// ledger and the pane session that represents it, checks that the session is really of its
// kind's type, and derives the row's title, dot and tooltip by the kind's rule. A tab without
// a live representative or of a mismatched type shows no row (`present` false).
//
// Closing goes through the pane area's tab close, set to ask first whenever an agent tool is
// still running in one of the tab's terminals or a document is unsaved, naming them; with
// nothing live the tab closes at once. The ledger change comes first, then the store tears
// the tab's sessions down.
//
// Everything is recomputed from the store on each of its changes and on each change of the
// observed session, so the row holds no state of its own.
class SidebarTabEntryModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* sessionStore READ sessionStoreObject WRITE setSessionStoreObject NOTIFY sessionStoreChanged)
    Q_PROPERTY(QString tabID READ tabID WRITE setTabID NOTIFY tabIDChanged)
    Q_PROPERTY(QString workspacePath READ workspacePath WRITE setWorkspacePath NOTIFY workspacePathChanged)
    Q_PROPERTY(qv::ThemePalette* theme READ theme WRITE setTheme NOTIFY contentChanged)

    Q_PROPERTY(bool present READ isPresent NOTIFY contentChanged)
    Q_PROPERTY(QString kind READ kindRaw NOTIFY contentChanged)
    Q_PROPERTY(QString title READ title NOTIFY contentChanged)
    Q_PROPERTY(QString tooltip READ tooltip NOTIFY contentChanged)
    Q_PROPERTY(QColor dotColor READ dotColor NOTIFY contentChanged)
    Q_PROPERTY(int paneCount READ paneCount NOTIFY contentChanged)
    Q_PROPERTY(qv::CloseConfirmation* closeConfirmation READ closeConfirmation CONSTANT)
public:
    explicit SidebarTabEntryModel(QObject* parent = nullptr);
    ~SidebarTabEntryModel() override;

    SessionStore* sessionStore() const { return m_store; }
    void setSessionStore(SessionStore* store);
    QObject* sessionStoreObject() const;
    void setSessionStoreObject(QObject* store);
    QString tabID() const { return m_tabID; }
    void setTabID(const QString& id);
    // The workspace the list shows the tab under; a tab of another workspace shows no row.
    // Empty accepts any.
    QString workspacePath() const { return m_workspacePath; }
    void setWorkspacePath(const QString& path);
    ThemePalette* theme() const { return m_theme; }
    void setTheme(ThemePalette* theme);

    bool isPresent() const { return m_state.content.has_value(); }
    QString kindRaw() const { return m_state.kind; }
    // None while nothing is shown.
    const std::optional<TabRowContent>& content() const { return m_state.content; }
    QString title() const { return m_state.content ? m_state.content->title : QString(); }
    QString tooltip() const { return m_state.content ? m_state.content->tooltip : QString(); }
    QColor dotColor() const;
    int paneCount() const { return m_state.paneCount; }
    TabCloseShortcut* closeConfirmation() const { return m_close; }

    // The session's own title as it is now: what an emptied rename returns to.
    Q_INVOKABLE QString ownTitle();
    // Closes the tab with all its panes, or asks first (see above).
    Q_INVOKABLE void requestClose();
    // Reads everything again now.
    Q_INVOKABLE void refresh();

signals:
    void sessionStoreChanged();
    void tabIDChanged();
    void workspacePathChanged();
    void contentChanged();

private:
    struct State {
        std::optional<TabRowContent> content;
        QString kind;
        int paneCount = 0;
        bool operator==(const State&) const = default;
    };

    // The row of the occupant's kind, when the occupant is of that kind's type; `observed`
    // receives the session object whose own signals change the row.
    static std::optional<TabRowContent> contentFor(PaneOccupant& occupant, const std::optional<QString>& customTitle,
                                                   QObject*& observed);
    void scheduleRefresh();
    void observe(QObject* session);

    QPointer<SessionStore> m_store;
    std::unique_ptr<SessionStorePaneArea> m_area;
    TabCloseShortcut* m_close;
    QString m_tabID;
    QString m_workspacePath;
    QPointer<ThemePalette> m_theme;
    State m_state;
    QPointer<QObject> m_observed;
    QList<QMetaObject::Connection> m_storeConnections;
    QList<QMetaObject::Connection> m_sessionConnections;
    bool m_refreshQueued = false;
};

} // namespace qv
