#pragma once

#include "panes/browser/BrowserSession.h"

#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace qv {

// Where a browser pane's body shows its session's web view. The view belongs to the
// session and outlives this item: it is borrowed while the item exists and handed back,
// hidden, when the item goes or shows another session, so rebuilding the pane's views never
// reloads the page or loses its history.
//
// The view is hidden while the pane is not on screen, which also takes the keyboard focus
// out of it. When the pane becomes focused, the view takes the focus once, on a later turn
// of the event loop; redraws while the pane stays focused leave the focus where the user
// put it (the address field, say).
class BrowserHostItem : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qv::BrowserSession* session READ session WRITE setSession NOTIFY sessionChanged)
    Q_PROPERTY(bool isVisible READ isPaneVisible WRITE setPaneVisible NOTIFY paneVisibleChanged)
    Q_PROPERTY(bool isFocused READ isPaneFocused WRITE setPaneFocused NOTIFY paneFocusedChanged)
    // Whether the last update saw the pane focused.
    Q_PROPERTY(bool wasFocused READ wasFocused NOTIFY paneFocusedChanged)
public:
    explicit BrowserHostItem(QQuickItem* parent = nullptr);
    ~BrowserHostItem() override;

    BrowserSession* session() const { return m_session; }
    void setSession(BrowserSession* session);
    bool isPaneVisible() const { return m_visible; }
    void setPaneVisible(bool visible);
    bool isPaneFocused() const { return m_focused; }
    void setPaneFocused(bool focused);
    bool wasFocused() const { return m_wasFocused; }

    // The session's web view item while this item shows it; none otherwise.
    QQuickItem* viewItem() const;

signals:
    void sessionChanged();
    void paneVisibleChanged();
    void paneFocusedChanged();

protected:
    void componentComplete() override;

private:
    void mount();
    void dismantle();
    // Brings the view in step with the pane's flags.
    void apply();
    void focusStep();

    QPointer<BrowserSession> m_session;
    // The session the view was borrowed from.
    QPointer<BrowserSession> m_mounted;
    bool m_visible = true;
    bool m_focused = false;
    bool m_wasFocused = false;
};

} // namespace qv
