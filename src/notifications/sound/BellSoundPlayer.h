#pragma once

#include "notifications/NotificationSoundPlaying.h"

#include <QString>

class QSoundEffect;

namespace qv {

// Plays the app's bell, "notification-bell.wav", at full volume. A new bell cuts off one
// still sounding, so there is never more than one.
class BellSoundPlayer final : public NotificationSoundPlaying {
public:
    // The folder the app's own bell is built into.
    static QString defaultFolder();
    // The process-wide player, made on first use and kept for the life of the process.
    static BellSoundPlayer& shared();

    // Loads the bell from `folder`; a folder without it logs that once and leaves the player
    // silent.
    explicit BellSoundPlayer(const QString& folder = defaultFolder());
    ~BellSoundPlayer() override;
    BellSoundPlayer(const BellSoundPlayer&) = delete;
    BellSoundPlayer& operator=(const BellSoundPlayer&) = delete;

    void play() override;

    // The sound effect, none when the bell is missing; for tests.
    const QSoundEffect* sound() const { return m_sound; }

private:
    QSoundEffect* m_sound = nullptr;
};

} // namespace qv
