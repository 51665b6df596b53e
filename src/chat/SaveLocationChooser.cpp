#include "SaveLocationChooser.h"

#include <QStandardPaths>

namespace qv {

QuickSaveLocationChooser::QuickSaveLocationChooser(QObject* parent)
    : QObject(parent)
{
}

QUrl QuickSaveLocationChooser::startFolder() const
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::HomeLocation);
    return QUrl::fromLocalFile(folder);
}

void QuickSaveLocationChooser::chooseSaveLocation(const QString& suggestedName, Completion done)
{
    if (m_pending) {
        done(std::nullopt);
        return;
    }
    m_pending = std::move(done);
    m_suggestedName = suggestedName;
    emit openChanged();
}

void QuickSaveLocationChooser::finish(const QUrl& file)
{
    const QString path = file.isLocalFile() ? file.toLocalFile() : file.scheme().isEmpty() ? file.path() : QString();
    answer(path.isEmpty() ? std::nullopt : std::optional<QString>(path));
}

void QuickSaveLocationChooser::cancel()
{
    answer(std::nullopt);
}

void QuickSaveLocationChooser::answer(std::optional<QString> path)
{
    if (!m_pending)
        return;
    Completion done = std::exchange(m_pending, {});
    emit openChanged();
    done(std::move(path));
}

} // namespace qv
