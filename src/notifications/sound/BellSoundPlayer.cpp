#include "BellSoundPlayer.h"

#include "telemetry/log/PerfCategory.h"

#include <QFileInfo>
#include <QSoundEffect>
#include <QUrl>

namespace qv {

namespace {
const QString kBellFile = QStringLiteral("notification-bell.wav");
}

QString BellSoundPlayer::defaultFolder()
{
    return QStringLiteral(":/qv/notifications");
}

BellSoundPlayer& BellSoundPlayer::shared()
{
    // Never destroyed: the process may still ring the bell while statics are torn down.
    static BellSoundPlayer* player = new BellSoundPlayer();
    return *player;
}

BellSoundPlayer::BellSoundPlayer(const QString& folder)
{
    const QString path = folder + u'/' + kBellFile;
    if (!QFileInfo::exists(path)) {
        qCCritical(Perf::logger(PerfCategory::store), "notification bell resource missing");
        return;
    }
    m_sound = new QSoundEffect();
    m_sound->setSource(path.startsWith(u':') ? QUrl(QStringLiteral("qrc") + path) : QUrl::fromLocalFile(path));
    m_sound->setVolume(1.0f);
}

BellSoundPlayer::~BellSoundPlayer()
{
    delete m_sound;
}

void BellSoundPlayer::play()
{
    // A bell that could not be decoded stays silent, as a missing one does.
    if (!m_sound || m_sound->status() == QSoundEffect::Error)
        return;
    if (m_sound->isPlaying())
        m_sound->stop();
    m_sound->play();
}

} // namespace qv
