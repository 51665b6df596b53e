#include "QuitConfirmation.h"

#include <QLocale>

namespace qv {

QuitConfirmation::QuitConfirmation(QObject* parent) : CloseConfirmation(parent) {}

const QStringList* QuitConfirmation::shownNames() const
{
    return m_pending ? &*m_pending : (m_shown ? &*m_shown : nullptr);
}

QString QuitConfirmation::title() const
{
    return QStringLiteral("Quit with unsaved changes?");
}

QString QuitConfirmation::message() const
{
    const QStringList* names = shownNames();
    return QStringLiteral("Quitting will discard the unsaved changes to %1.")
        .arg(names ? QLocale(QLocale::English).createSeparatedList(*names) : QString());
}

QString QuitConfirmation::confirmText() const
{
    return QStringLiteral("Quit and Discard Changes");
}

bool QuitConfirmation::requestQuit()
{
    if (m_approved)
        return true;
    const QStringList names = inventory();
    m_shown.reset();
    if (names.isEmpty())
        return true;
    setPending(names);
    return false;
}

void QuitConfirmation::allowWithoutAsking()
{
    m_approved = true;
    setPending(std::nullopt);
}

void QuitConfirmation::confirm()
{
    const std::optional<QStringList> confirmed = m_pending ? m_pending : m_shown;
    if (!confirmed)
        return;
    m_shown.reset();
    const QStringList now = inventory();
    if (!now.isEmpty() && now != *confirmed) {
        // Something else went unsaved (or was saved) while the question showed: what the
        // user agreed to discard is not what would be discarded.
        setPending(now);
        return;
    }
    m_approved = true;
    setPending(std::nullopt);
    emit quitApproved();
}

void QuitConfirmation::dismiss()
{
    setPending(std::nullopt);
    expireShown();
}

void QuitConfirmation::forgetShown()
{
    m_shown.reset();
}

void QuitConfirmation::setPending(std::optional<QStringList> names)
{
    present(m_pending, m_shown, std::move(names));
}

} // namespace qv
