#pragma once

namespace qv {

// What the notification store plays when a new record deserves a sound. Every call plays;
// deciding when, and how often, is the store's.
class NotificationSoundPlaying {
public:
    virtual ~NotificationSoundPlaying() = default;
    virtual void play() = 0;
};

} // namespace qv
