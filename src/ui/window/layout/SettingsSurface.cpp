/*
 * Puts the stored settings and the notch hooks behind properties and actions for the settings
 * page. Setters write to the preferences and emit nothing themselves: the preferences' own change
 * signal comes back through the constructor's connection and becomes settingsChanged(), which also
 * covers writes made elsewhere. Notch state is read through optional hooks at each call, and
 * leaving the page or opening the fn setup goes to the content view.
 */
#include "ui/window/layout/SettingsSurface.h"

#include "base/Preferences.h"
#include "notifications/AppNotificationStore.h"
#include "notifications/NotificationSoundPlaying.h"
#include "ui/kit/AppearanceMode.h"
#include "ui/window/content/ContentSettings.h"
#include "ui/window/content/ContentView.h"

namespace qv {

namespace {

// The keys that lead to settingsChanged(). A stored property whose key is absent here would keep
// its old value on the page after a write, since its setter relies on this list for the signal.
const char* const kSurfaceKeys[] = {kAppearanceKey, AppNotificationStore::bannersKey, AppNotificationStore::finishSoundKey,
                                    AppNotificationStore::inputRequestsKey, SettingsSurface::kDictationCuesKey,
                                    kAgentMessagingKey};

} // namespace

SettingsSurface::SettingsSurface(Environment environment, QObject* parent)
    : QObject(parent), m_env(std::move(environment))
{
    // back() and openFnSetup() use the content view without a check, so the owner must give one
    // that outlives this object.
    Q_ASSERT(m_env.content);
    // Filled in before the connection below and before any getter, all of which use the pointer
    // without a null check.
    if (!m_env.defaults)
        m_env.defaults = &Preferences::standard();
    connect(m_env.defaults, &Preferences::changed, this, [this](const QString& key) {
        for (const char* watched : kSurfaceKeys) {
            if (key == QLatin1String(watched)) {
                // One signal serves all the stored properties, so a single write makes bindings
                // read each of them again. The keys differ, so the first match ends the search.
                emit settingsChanged();
                return;
            }
        }
    });
}

// The fallback counts only while nothing is stored under the key; a stored false stays false even
// where the fallback is true.
bool SettingsSurface::flag(const char* key, bool fallback) const
{
    return m_env.defaults->boolValue(QString::fromLatin1(key)).value_or(fallback);
}

void SettingsSurface::setFlag(const char* key, bool on)
{
    m_env.defaults->setBool(QString::fromLatin1(key), on);
}

QString SettingsSurface::appearanceRaw() const
{
    return m_env.defaults->textValue(QString::fromLatin1(kAppearanceKey)).value_or(QStringLiteral("dark"));
}

void SettingsSurface::setAppearanceRaw(const QString& raw)
{
    m_env.defaults->setText(QString::fromLatin1(kAppearanceKey), raw);
}

// Banners are off until switched on, while the finish sound, input requests and dictation cues
// start on.
bool SettingsSurface::macOSNotificationsEnabled() const { return flag(AppNotificationStore::bannersKey, false); }
void SettingsSurface::setMacOSNotificationsEnabled(bool on) { setFlag(AppNotificationStore::bannersKey, on); }
bool SettingsSurface::finishSoundEnabled() const { return flag(AppNotificationStore::finishSoundKey, true); }
void SettingsSurface::setFinishSoundEnabled(bool on) { setFlag(AppNotificationStore::finishSoundKey, on); }
bool SettingsSurface::inputRequestsEnabled() const { return flag(AppNotificationStore::inputRequestsKey, true); }
void SettingsSurface::setInputRequestsEnabled(bool on) { setFlag(AppNotificationStore::inputRequestsKey, on); }
bool SettingsSurface::dictationCuesEnabled() const { return flag(kDictationCuesKey, true); }
void SettingsSurface::setDictationCuesEnabled(bool on) { setFlag(kDictationCuesKey, on); }
// The full qualification is needed because the member of the same name hides the free function.
// Its default is decided there, not by a fallback in this class.
bool SettingsSurface::agentMessagingEnabled() const { return ::qv::agentMessagingEnabled(*m_env.defaults); }
void SettingsSurface::setAgentMessagingEnabled(bool on) { setFlag(kAgentMessagingKey, on); }

bool SettingsSurface::fnPushToTalkEnabled() const
{
    // An empty std::function throws when called, so each hook is tested first; a missing one reads
    // as false.
    return m_env.fnPushToTalkEnabled && m_env.fnPushToTalkEnabled();
}

bool SettingsSurface::fnAccessibilityReady() const
{
    return m_env.axTrusted && m_env.axTrusted();
}

void SettingsSurface::back()
{
    m_env.content->leaveSettings();
}

void SettingsSurface::setFnPushToTalk(bool on)
{
    if (m_env.setFnPushToTalk)
        m_env.setFnPushToTalk(on);
    // Emitted even when there is no hook, so that a switch the user has just flipped reads the
    // state again and returns to what really holds.
    emit notchChanged();
}

void SettingsSurface::toggleNotch()
{
    if (m_env.toggleNotch)
        m_env.toggleNotch();
}

void SettingsSurface::openFnSetup()
{
    m_env.content->setShowFnSetup(true);
}

void SettingsSurface::playSampleSound()
{
    // The bell player itself stops a ringing bell before it plays again.
    if (m_env.sound)
        m_env.sound->play();
}

} // namespace qv
