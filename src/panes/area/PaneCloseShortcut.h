#pragma once

#include "CloseConfirmation.h"

#include "panes/PaneCloseOutcome.h"

#include <QPointer>
#include <QUuid>

#include <optional>

namespace qv {

class PaneAreaStore;

// The "Close Pane" command of a pane area: asks the store to close the pane it is given and,
// when the pane holds unsaved documents, holds the close back behind a confirmation. Closing
// the pane shown full-size leaves full-size mode.
class PaneCloseShortcut : public CloseConfirmation {
    Q_OBJECT
    Q_PROPERTY(bool isEnabled READ isEnabled NOTIFY enabledChanged)
public:
    explicit PaneCloseShortcut(QObject* parent = nullptr);

    void setStore(PaneAreaStore* store) { m_store = store; }
    void setFullscreen(FullscreenBinding binding) { m_fullscreen = std::move(binding); }
    // None disables the command.
    void setPaneID(const std::optional<QUuid>& paneID);
    const std::optional<QUuid>& paneID() const { return m_paneID; }
    bool isEnabled() const { return m_paneID.has_value(); }

    const std::optional<PaneCloseRequest>& pendingRequest() const { return m_pending; }

    bool isPresented() const override { return m_pending.has_value(); }
    QString title() const override;
    QString message() const override;

    Q_INVOKABLE void requestClose();
    // The same for a pane other than the focused one (its header's close button).
    void requestCloseOf(const QUuid& paneID);
    void confirm() override;
    void dismiss() override;

protected:
    void forgetShown() override;

signals:
    void enabledChanged();

private:
    void apply(const PaneCloseOutcome& outcome);
    void setPending(std::optional<PaneCloseRequest> request);

    PaneAreaStore* m_store = nullptr;
    FullscreenBinding m_fullscreen;
    std::optional<QUuid> m_paneID;
    std::optional<PaneCloseRequest> m_pending;
    std::optional<PaneCloseRequest> m_shown;
};

} // namespace qv
