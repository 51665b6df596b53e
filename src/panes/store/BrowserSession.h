#pragma once

#include "panes/store/PaneSessionBase.h"

#include <QUrl>

#include <memory>
#include <optional>

namespace qv {

struct BrowserPaneSnapshot;

// A web browser pane's session: its address, title, loading state and failure, and the
// hooks the store installs. The web view itself belongs to the browser pane's view.
class BrowserSession : public PaneSessionBase {
    Q_OBJECT
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY titleChanged)
public:
    // Titled "Browser"; loads the address when one is given, else stays blank.
    BrowserSession(const Workspace& workspace, const QUuid& paneID, const std::optional<QUrl>& address = std::nullopt,
                   QObject* parent = nullptr);

    PaneKind kind() const override { return PaneKind::browser; }
    PaneDragGhost dragGhost() const override;

    QString title() const { return m_title; }
    void setTitle(const QString& title);
    std::optional<QUrl> address() const { return m_address; }
    bool isLoading() const { return m_isLoading; }
    void setLoading(bool loading) { m_isLoading = loading; }
    std::optional<QString> failure() const { return m_failure; }
    void setFailure(std::optional<QString> failure) { m_failure = std::move(failure); }

    // Called with an address the page asked to open in a new pane.
    void setOnOpenInNewPane(std::function<void(const QUrl&)> hook) { m_onOpenInNewPane = std::move(hook); }
    const std::function<void(const QUrl&)>& onOpenInNewPane() const { return m_onOpenInNewPane; }

    // Clears the failure and loads the address; nothing once closed.
    void load(const QUrl& address);
    // Once only: stops loading and drops the focus and new-pane hooks.
    void close();

    // The stored record a restored pane came from: until the pane's own view keeps all of
    // it, the saved session gets it back as it was read. None for a pane opened this run.
    const std::shared_ptr<const BrowserPaneSnapshot>& restoredRecord() const { return m_restoredRecord; }
    void setRestoredRecord(std::shared_ptr<const BrowserPaneSnapshot> record) { m_restoredRecord = std::move(record); }

signals:
    void titleChanged();

private:
    QString m_title;
    std::optional<QUrl> m_address;
    bool m_isLoading = false;
    std::optional<QString> m_failure;
    std::function<void(const QUrl&)> m_onOpenInNewPane;
    std::shared_ptr<const BrowserPaneSnapshot> m_restoredRecord;
};

} // namespace qv
