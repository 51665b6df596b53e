#include "QuickFolderChooser.h"

#include <QDir>
#include <QPointer>

namespace qv {

QuickFolderChooser::QuickFolderChooser(QObject* parent)
    : QObject(parent)
{
}

QuickFolderChooser::~QuickFolderChooser()
{
    // Whoever waits learns that nothing was chosen.
    if (m_pending)
        std::exchange(m_pending, nullptr)(std::nullopt);
}

void QuickFolderChooser::chooseFolders(const QString& prompt, const QString& message, Completion done)
{
    if (m_pending) {
        done(std::nullopt);
        return;
    }
    m_prompt = prompt;
    m_message = message;
    m_pending = std::move(done);
    const int request = ++m_requests;
    if (!m_desktop) {
        showDialog();
        return;
    }
    QPointer<QuickFolderChooser> self(this);
    m_desktop(prompt, message, startFolder().toLocalFile(), [self, request](DesktopAnswer desktop) {
        // An answer for a request that has ended (the chooser was cancelled meanwhile) is dropped.
        if (!self || request != self->m_requests || !self->m_pending || self->m_showsDialog)
            return;
        if (desktop.answered)
            self->answer(std::move(desktop.folders));
        else
            self->showDialog();
    });
}

void QuickFolderChooser::showDialog()
{
    m_showsDialog = true;
    emit openChanged();
}

QUrl QuickFolderChooser::startFolder() const
{
    return QUrl::fromLocalFile(QDir::homePath());
}

void QuickFolderChooser::finish(const QVariantList& folders)
{
    QStringList paths;
    for (const QVariant& folder : folders) {
        const QUrl url = folder.toUrl();
        // A dialog answers file URLs; a plain path is taken as it is.
        const QString path = url.isLocalFile() ? url.toLocalFile() : folder.toString();
        if (!path.isEmpty())
            paths.append(path);
    }
    answer(paths);
}

void QuickFolderChooser::cancel()
{
    answer(std::nullopt);
}

void QuickFolderChooser::answer(std::optional<QStringList> folders)
{
    if (!m_pending)
        return;
    // Closed before the completion runs, so a completion that asks again is served.
    Completion done = std::exchange(m_pending, nullptr);
    const bool wasShown = std::exchange(m_showsDialog, false);
    if (wasShown)
        emit openChanged();
    done(std::move(folders));
}

} // namespace qv
