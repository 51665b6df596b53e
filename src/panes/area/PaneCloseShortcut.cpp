#include "PaneCloseShortcut.h"

#include "PaneAreaStore.h"

namespace qv {

PaneCloseShortcut::PaneCloseShortcut(QObject* parent) : CloseConfirmation(parent) {}

void PaneCloseShortcut::setPaneID(const std::optional<QUuid>& paneID)
{
    if (m_paneID == paneID)
        return;
    m_paneID = paneID;
    emit enabledChanged();
}

QString PaneCloseShortcut::title() const
{
    return QStringLiteral("Close Files pane with unsaved changes?");
}

QString PaneCloseShortcut::message() const
{
    return QStringLiteral("Closing this pane will discard every unsaved file draft in it.");
}

void PaneCloseShortcut::requestClose()
{
    if (m_paneID)
        requestCloseOf(*m_paneID);
}

void PaneCloseShortcut::requestCloseOf(const QUuid& paneID)
{
    if (!m_store)
        return;
    m_shown.reset();
    apply(m_store->requestClose(paneID));
}

void PaneCloseShortcut::confirm()
{
    // The request the dialog showed, whether or not its dismissal has already run.
    const std::optional<PaneCloseRequest> request = m_pending ? m_pending : m_shown;
    if (!request || !m_store)
        return;
    m_shown.reset();
    apply(m_store->confirmClose(*request));
}

void PaneCloseShortcut::dismiss()
{
    setPending(std::nullopt);
    expireShown();
}

void PaneCloseShortcut::forgetShown()
{
    m_shown.reset();
}

void PaneCloseShortcut::apply(const PaneCloseOutcome& outcome)
{
    switch (outcome.outcome()) {
    case PaneCloseOutcome::Case::closed:
        setPending(std::nullopt);
        m_shown.reset();
        m_fullscreen.clearIf(*outcome.closedID());
        break;
    case PaneCloseOutcome::Case::confirmation:
        setPending(*outcome.request());
        break;
    case PaneCloseOutcome::Case::unavailable:
        setPending(std::nullopt);
        m_shown.reset();
        break;
    }
}

void PaneCloseShortcut::setPending(std::optional<PaneCloseRequest> request)
{
    present(m_pending, m_shown, std::move(request));
}

} // namespace qv
