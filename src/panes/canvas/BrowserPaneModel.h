#pragma once

#include "PaneCellModel.h"

#include "panes/browser/BrowserSession.h"

#include <QVariantList>

namespace qv {

// What a browser pane's cell shows around its web view: the header's navigation and menu,
// the start screen's quick links and what its field and links load, and the failure
// notice's retry. Every action goes to the pane's session.
class BrowserPaneModel : public PaneCellModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qv::BrowserSession* session READ session WRITE setSession NOTIFY sessionChanged)
    // The start screen's links, each a map of "label" and "target".
    Q_PROPERTY(QVariantList quickLinks READ quickLinks CONSTANT)
public:
    explicit BrowserPaneModel(QObject* parent = nullptr);

    BrowserSession* session() const { return m_session; }
    void setSession(BrowserSession* session);

    QVariantList quickLinks() const;
    // The two local servers people run most, then the maker's own site.
    static QList<std::pair<QString, QString>> quickLinkPairs(const QUrl& makerSite);

    // The page's address as the field shows it; the workspace's folder before the first load.
    QString menuSubtitle() const;

    // The start screen's field or one of its links: loads what the text resolves to, if
    // anything.
    Q_INVOKABLE void go(const QString& text);
    // Back, Forward and the menu's Reload; the notice's "Try again" is a reload, which
    // clears the failure at once.
    Q_INVOKABLE void goBack();
    Q_INVOKABLE void goForward();
    Q_INVOKABLE void reload();

protected:
    std::optional<QUuid> paneID() const override;
    ContextMenuSpec buildMenu() override;

private:
    QPointer<BrowserSession> m_session;
};

} // namespace qv
