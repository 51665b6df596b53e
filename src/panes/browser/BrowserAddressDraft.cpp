/*
 * Keeps the address field's text in step with a browser session and passes the field's actions on
 * to it. The session's stateChanged covers many kinds of change, so sessionStateChanged compares
 * the address and loading state with those last seen and signals only what differs. The setters
 * return early on an equal value, so a binding that writes back the same text sets off no further
 * signals.
 */
#include "panes/browser/BrowserAddressDraft.h"

#include "panes/browser/BrowserSession.h"
#include "ui/kit/KeyChords.h"

namespace qv {

BrowserAddressDraft::BrowserAddressDraft(QObject* parent) : QObject(parent) {}

void BrowserAddressDraft::setSession(BrowserSession* session)
{
    if (m_session == session)
        return;
    // The old session must no longer move the draft. The sessionStateChanged call at the end takes
    // over the new session's address at once, or an empty one for null.
    disconnect(m_connection);
    m_session = session;
    if (session)
        m_connection = connect(session, &BrowserSession::stateChanged, this, &BrowserAddressDraft::sessionStateChanged);
    emit sessionChanged();
    sessionStateChanged();
}

void BrowserAddressDraft::setDraft(const QString& draft)
{
    if (m_draft == draft)
        return;
    m_draft = draft;
    emit draftChanged();
}

void BrowserAddressDraft::setEditing(bool editing)
{
    if (m_editing == editing)
        return;
    m_editing = editing;
    emit editingChanged();
}

void BrowserAddressDraft::setFieldFocused(bool focused)
{
    if (m_fieldFocused == focused)
        return;
    const bool lost = m_fieldFocused && !focused;
    m_fieldFocused = focused;
    emit fieldFocusedChanged();
    if (lost) {
        setDraft(address());
        setEditing(false);
    }
}

// The session is held by a QPointer, so once it is destroyed the address reads as empty.
QString BrowserAddressDraft::address() const
{
    return m_session ? m_session->address() : QString();
}

bool BrowserAddressDraft::isLoading() const
{
    return m_session && m_session->isLoading();
}

QString BrowserAddressDraft::actionSymbol() const
{
    return isLoading() ? QStringLiteral("stop.circle") : QStringLiteral("arrow.clockwise");
}

QString BrowserAddressDraft::actionHelp() const
{
    if (isLoading())
        return QStringLiteral("Stop loading");
    return QStringLiteral("Reload (%1)").arg(QString::fromUtf8(KeyChords::chord(KeyChordID::reloadPage).display));
}

QString BrowserAddressDraft::statusSymbol() const
{
    return isLoading() ? QStringLiteral("arrow.triangle.2.circlepath") : QStringLiteral("globe");
}

void BrowserAddressDraft::sessionStateChanged()
{
    const QString now = address();
    if (now != m_lastAddress) {
        m_lastAddress = now;
        // While the field has the focus only the draft is held back; addressChanged is still
        // emitted.
        if (!m_fieldFocused)
            setDraft(now);
        emit addressChanged();
    }
    if (isLoading() != m_lastLoading) {
        m_lastLoading = isLoading();
        emit loadingChanged();
    }
}

void BrowserAddressDraft::appear()
{
    setDraft(address());
}

void BrowserAddressDraft::beginEditing()
{
    setEditing(true);
}

void BrowserAddressDraft::submit()
{
    // Loading comes first because it changes the session's address, which the lines below copy
    // into the draft.
    if (m_session)
        if (const std::optional<QUrl> url = m_session->resolve(m_draft))
            m_session->load(*url);
    setFieldFocused(false);
    // A field that never held the focus still leaves edit mode and shows the address.
    setDraft(address());
    setEditing(false);
}

void BrowserAddressDraft::reloadOrStop()
{
    if (!m_session)
        return;
    if (m_session->isLoading())
        m_session->stopLoading();
    else
        m_session->reload();
}

} // namespace qv
