/*
 * Derives the footer's texts, colour roles and flags from the account, credit and update stores,
 * the stored appearance and the window's route. Nearly everything is computed when read; the model
 * itself holds only the two fn flags and the content it follows. The constructor wires each
 * source's change signals to the notify signal of the properties that depend on it, so QML reads
 * them again. A new property that depends on another source needs such a connection too, or it
 * will go stale.
 */
#include "ui/sidebar/SidebarFooterModel.h"

#include "account/AuthStore.h"
#include "account/CreditStore.h"
#include "app/shell/UpdateController.h"
#include "base/Preferences.h"
#include "ui/kit/AppearanceMode.h"
#include "ui/window/content/ContentView.h"

#include <QLocale>

namespace qv {

namespace SidebarFooterText {

CreditTier creditTier(qint64 balance)
{
    if (balance >= 500)
        return CreditTier::ample;
    if (balance >= 50)
        return CreditTier::low;
    return CreditTier::critical;
}

QString creditBalanceForeground(qint64 balance)
{
    switch (creditTier(balance)) {
    case CreditTier::ample: return QStringLiteral("textSecondary");
    case CreditTier::low: return QStringLiteral("warning");
    case CreditTier::critical: break;
    }
    return QStringLiteral("statusFailed");
}

CreditFill creditBalanceFill(qint64 balance)
{
    // An ample balance gets the neutral chip at full strength. The other tiers tint the capsule
    // with their own text colour: 120 gives "warning" at 0.14, 30 gives "statusFailed" at 0.14.
    if (creditTier(balance) == CreditTier::ample)
        return {QStringLiteral("chipFill"), 1.0};
    return {creditBalanceForeground(balance), 0.14};
}

QString creditHelpText(const std::optional<CreditBalance>& snapshot, const std::optional<QString>& lastError,
                       bool signedIn)
{
    // The last error matters only while there is no balance. Once a snapshot exists, a failed
    // refresh does not replace the balance text.
    if (!snapshot) {
        if (lastError)
            return *lastError;
        return signedIn ? QStringLiteral("Credits load with your session.")
                        : QStringLiteral("Sign in to see your credits.");
    }
    const QLocale locale;
    const QString balance = snapshot->formattedBalance();
    switch (creditTier(snapshot->balance)) {
    case CreditTier::ample:
        // Purchased credits are mentioned in the ample tier only; the lower tiers speak of what is
        // left.
        if (snapshot->purchasedBalance >= 1)
            return balance + QStringLiteral(" credits · ") + locale.toString(snapshot->purchasedBalance)
                + QStringLiteral(" purchased carry forward");
        return balance + QStringLiteral(" credits");
    case CreditTier::low: return balance + QStringLiteral(" credits left this cycle.");
    case CreditTier::critical: break;
    }
    // The critical tier spans everything below 50, so it is split here: 0 or a negative balance is
    // out of credits, while 12 falls through to the "Almost out" text.
    if (snapshot->balance <= 0)
        return QStringLiteral("You're out of credits for this cycle.");
    return QStringLiteral("Almost out of credits: %1 left this cycle.").arg(balance);
}

} // namespace SidebarFooterText

SidebarFooterModel::SidebarFooterModel(Environment environment, QObject* parent)
    : QObject(parent), m_env(environment)
{
    // From here on defaults is never null, and the appearance methods use it unchecked. The other
    // pointers may stay null and are tested before use.
    if (!m_env.defaults)
        m_env.defaults = &Preferences::standard();
    // The signal carries the key that changed, so writes to other preferences are filtered out.
    connect(m_env.defaults, &Preferences::changed, this, [this](const QString& key) {
        if (key == QLatin1String(kAppearanceKey))
            emit appearanceChanged();
    });
    if (m_env.auth) {
        connect(m_env.auth, &AuthStore::userChanged, this, &SidebarFooterModel::accountChanged);
        // The credit dash's tooltip asks to sign in only while nobody is.
        connect(m_env.auth, &AuthStore::userChanged, this, &SidebarFooterModel::creditsChanged);
        // Signing back in changes creditHelp, which shows its own text for that time.
        connect(m_env.auth, &AuthStore::signingBackInChanged, this, &SidebarFooterModel::creditsChanged);
    }
    if (m_env.credits) {
        // The loop works because the three signals share one member pointer type. The snapshot and
        // loading state decide the row's form; the error feeds the tooltip.
        for (const auto change : {&CreditStore::snapshotChanged, &CreditStore::isLoadingChanged, &CreditStore::lastErrorChanged})
            connect(m_env.credits, change, this, &SidebarFooterModel::creditsChanged);
    }
    if (m_env.updater)
        connect(m_env.updater, &UpdateController::stateChanged, this, &SidebarFooterModel::updateChanged);
    // The environment's content is used only here. Later code goes through m_content, which can be
    // switched and turns null when the content is destroyed. A null content matches the initial
    // state and returns early.
    setContent(m_env.content);
}

void SidebarFooterModel::setContent(ContentView* content)
{
    if (content == m_content)
        return;
    // Drops only the route connection. On the first call the handle is empty, and disconnecting it
    // does nothing.
    disconnect(m_routeConnection);
    m_content = content;
    if (content)
        m_routeConnection = connect(content, &ContentView::routeChanged, this, &SidebarFooterModel::routeChanged);
    emit routeChanged();
}

// MARK: notch row

QString SidebarFooterModel::notchBadge() const
{
    // Off wins over a pending setup, so the setup badge appears only while push-to-talk is
    // enabled.
    if (!m_fnPushToTalk)
        return QStringLiteral("off");
    return m_fnSetupPending ? QStringLiteral("setup") : QStringLiteral("fn");
}

QString SidebarFooterModel::notchHelp() const
{
    return m_fnPushToTalk ? QStringLiteral("Show the swarm in the notch. Press Fn anywhere to dictate.")
                          : QStringLiteral("Show the swarm in the notch. Fn push-to-talk is off in Settings.");
}

void SidebarFooterModel::setFnPushToTalkEnabled(bool enabled)
{
    // The exchange stores the new value and returns the old one, so the signal fires only on a
    // real change and its handlers already read the new state.
    if (std::exchange(m_fnPushToTalk, enabled) != enabled)
        emit notchChanged();
}

void SidebarFooterModel::setFnSetupPending(bool pending)
{
    // Emitted even while push-to-talk is off and the badge stays "off", because the fnSetupPending
    // property shares this signal.
    if (std::exchange(m_fnSetupPending, pending) != pending)
        emit notchChanged();
}

// MARK: credit row

std::optional<AuthUser> SidebarFooterModel::user() const
{
    return m_env.auth ? m_env.auth->user() : std::nullopt;
}

QString SidebarFooterModel::creditForm() const
{
    // A snapshot wins over loading, so a refresh keeps the known balance on screen instead of
    // going back to "loading".
    if (m_env.credits && m_env.credits->snapshot())
        return QStringLiteral("balance");
    if (m_env.credits && m_env.credits->isLoading())
        return QStringLiteral("loading");
    return QStringLiteral("dash");
}

QString SidebarFooterModel::creditText() const
{
    if (m_env.credits && m_env.credits->snapshot())
        return m_env.credits->snapshot()->formattedBalance();
    return QStringLiteral("—");
}

qint64 SidebarFooterModel::creditBalance() const
{
    return m_env.credits ? m_env.credits->balance() : 0;
}

QString SidebarFooterModel::creditTierName() const
{
    // Judged from the number alone, whatever the form: without a credit store the balance is 0 and
    // the tier reads "critical".
    switch (SidebarFooterText::creditTier(creditBalance())) {
    case CreditTier::ample: return QStringLiteral("ample");
    case CreditTier::low: return QStringLiteral("low");
    case CreditTier::critical: break;
    }
    return QStringLiteral("critical");
}

QString SidebarFooterModel::creditForeground() const
{
    // The form is checked before the balance. Otherwise a missing credit store, read as 0, would
    // paint the dash in the failed colour.
    if (creditForm() != QLatin1String("balance"))
        return QStringLiteral("textFaint");
    return SidebarFooterText::creditBalanceForeground(creditBalance());
}

QString SidebarFooterModel::creditFill() const
{
    if (creditForm() != QLatin1String("balance"))
        return QStringLiteral("chipFill");
    return SidebarFooterText::creditBalanceFill(creditBalance()).role;
}

double SidebarFooterModel::creditFillOpacity() const
{
    // Must branch exactly as creditFill does, since the two describe one capsule: a tint role at
    // full opacity, or the neutral chip at 0.14, would be wrong.
    if (creditForm() != QLatin1String("balance"))
        return 1.0;
    return SidebarFooterText::creditBalanceFill(creditBalance()).opacity;
}

QString SidebarFooterModel::creditHelp() const
{
    // The balance waits on the session's refresh; a balance already in hand is still true.
    if (m_env.auth && m_env.auth->signingBackIn() && !(m_env.credits && m_env.credits->snapshot()))
        return QStringLiteral("Signing you back in");
    if (!m_env.credits)
        return SidebarFooterText::creditHelpText(std::nullopt, std::nullopt, user().has_value());
    return SidebarFooterText::creditHelpText(m_env.credits->snapshot(), m_env.credits->lastError(), user().has_value());
}

// MARK: update row

std::optional<UpdateActionModel> SidebarFooterModel::updateAction() const
{
    if (!m_env.updater)
        return std::nullopt;
    return UpdateActionModel::of(m_env.updater->state(), m_env.updater->readyVersion());
}

QString SidebarFooterModel::updateText(QString UpdateActionModel::*field) const
{
    // The member pointer picks which text of the action to return. Without an action each of them
    // is empty, so the bindings still get a string.
    const auto action = updateAction();
    return action ? (*action).*field : QString();
}

void SidebarFooterModel::installUpdate()
{
    if (m_env.updater)
        m_env.updater->checkForUpdates();
}

// MARK: account chip

QString SidebarFooterModel::avatarInitial() const
{
    const auto signedIn = user();
    const QString name = signedIn ? signedIn->displayName() : QString();
    // A signed-in user with an empty display name gets "?" too, just as nobody signed in does;
    // "ann" gives "A".
    return name.isEmpty() ? QStringLiteral("?") : name.left(1).toUpper();
}

QString SidebarFooterModel::accountName() const
{
    const auto signedIn = user();
    return signedIn ? signedIn->displayName() : QStringLiteral("Not signed in");
}

QString SidebarFooterModel::accountHelp() const
{
    const auto signedIn = user();
    return signedIn ? signedIn->email : QString();
}

// MARK: bottom bar

QString SidebarFooterModel::appearanceRaw() const
{
    // A key that was never stored reads as dark.
    return m_env.defaults->textValue(QString::fromLatin1(kAppearanceKey)).value_or(QStringLiteral("dark"));
}

bool SidebarFooterModel::appearanceIsLight() const
{
    return appearanceModeFromRaw(appearanceRaw()) == AppearanceMode::light;
}

QString SidebarFooterModel::appearanceIcon() const
{
    return appearanceIsLight() ? QStringLiteral("sun.max.fill") : QStringLiteral("moon.fill");
}

QString SidebarFooterModel::appearanceHelp() const
{
    return appearanceIsLight() ? QStringLiteral("Switch to Dark") : QStringLiteral("Switch to Light");
}

void SidebarFooterModel::toggleAppearance()
{
    const AppearanceMode next = appearanceIsLight() ? AppearanceMode::dark : AppearanceMode::light;
    // No signal is emitted here. appearanceChanged comes from the constructor's Preferences
    // handler, so a change stored elsewhere reaches QML the same way.
    m_env.defaults->setText(QString::fromLatin1(kAppearanceKey), rawValue(next));
}

bool SidebarFooterModel::settingsOn() const
{
    // False without content, so the button does not show as on after the window's content is gone.
    return m_content && m_content->route().kind() == AppRoute::settings;
}

void SidebarFooterModel::openSettings()
{
    if (m_content && !settingsOn())
        m_content->openSettings();
}

} // namespace qv
