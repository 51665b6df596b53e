#pragma once

#include "account/AccountRecords.h"
#include "app/shell/UpdateActionModel.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

namespace qv {

class AuthStore;
class ContentView;
class CreditStore;
class Preferences;
class UpdateController;

// The credit row's tier: its colour and its tooltip follow the balance.
enum class CreditTier { ample, low, critical };

namespace SidebarFooterText {

// 500 and more is ample, 50 to 499 low, anything below critical.
CreditTier creditTier(qint64 balance);
// The palette role of the balance's text, and of its capsule with the capsule's opacity.
QString creditBalanceForeground(qint64 balance);
struct CreditFill {
    QString role;
    double opacity = 1.0;
    bool operator==(const CreditFill&) const = default;
};
CreditFill creditBalanceFill(qint64 balance);
// The credit row's tooltip; numbers grouped as the current locale groups them. With nobody
// signed in and no balance it asks to sign in rather than wait for a session.
QString creditHelpText(const std::optional<CreditBalance>& snapshot, const std::optional<QString>& lastError,
                       bool signedIn);

} // namespace SidebarFooterText

// The sidebar footer's rows as the QML footer shows them: the notch row and its fn badge,
// the credit row, the update row while an update is ready, the account chip and the
// appearance and settings buttons. It reads the account, credit and update stores and the
// stored appearance whenever they change, and starts no request itself.
//
// Nobody need be signed in: the chip then reads "Not signed in" with a "?" avatar and no
// tooltip, and the credit dash asks to sign in.
class SidebarFooterModel : public QObject {
    Q_OBJECT
    // Notch row: "off", "fn" or "setup" (the warning badge that opens the fn setup).
    Q_PROPERTY(QString notchBadge READ notchBadge NOTIFY notchChanged)
    Q_PROPERTY(QString notchHelp READ notchHelp NOTIFY notchChanged)
    Q_PROPERTY(bool fnPushToTalkEnabled READ fnPushToTalkEnabled WRITE setFnPushToTalkEnabled NOTIFY notchChanged)
    Q_PROPERTY(bool fnSetupPending READ fnSetupPending WRITE setFnSetupPending NOTIFY notchChanged)
    // Credit row: "balance", "loading" or "dash"; the tier is "ample", "low" or "critical".
    Q_PROPERTY(QString creditForm READ creditForm NOTIFY creditsChanged)
    Q_PROPERTY(QString creditText READ creditText NOTIFY creditsChanged)
    Q_PROPERTY(qint64 creditBalance READ creditBalance NOTIFY creditsChanged)
    Q_PROPERTY(QString creditTier READ creditTierName NOTIFY creditsChanged)
    Q_PROPERTY(QString creditForeground READ creditForeground NOTIFY creditsChanged)
    Q_PROPERTY(QString creditFill READ creditFill NOTIFY creditsChanged)
    Q_PROPERTY(double creditFillOpacity READ creditFillOpacity NOTIFY creditsChanged)
    Q_PROPERTY(QString creditHelp READ creditHelp NOTIFY creditsChanged)
    // Update row, present only while an update is ready.
    Q_PROPERTY(bool updateShown READ updateShown NOTIFY updateChanged)
    Q_PROPERTY(QString updateTitle READ updateTitle NOTIFY updateChanged)
    Q_PROPERTY(QString updateLabel READ updateLabel NOTIFY updateChanged)
    Q_PROPERTY(QString updateHelp READ updateHelp NOTIFY updateChanged)
    Q_PROPERTY(QString updateAccessibilityLabel READ updateAccessibilityLabel NOTIFY updateChanged)
    Q_PROPERTY(QString updateAccessibilityValue READ updateAccessibilityValue NOTIFY updateChanged)
    // Account chip.
    Q_PROPERTY(QString avatarInitial READ avatarInitial NOTIFY accountChanged)
    Q_PROPERTY(QString accountName READ accountName NOTIFY accountChanged)
    Q_PROPERTY(QString accountHelp READ accountHelp NOTIFY accountChanged)
    // Bottom bar.
    Q_PROPERTY(bool appearanceIsLight READ appearanceIsLight NOTIFY appearanceChanged)
    Q_PROPERTY(QString appearanceIcon READ appearanceIcon NOTIFY appearanceChanged)
    Q_PROPERTY(QString appearanceHelp READ appearanceHelp NOTIFY appearanceChanged)
    Q_PROPERTY(bool settingsOn READ settingsOn NOTIFY routeChanged)
public:
    struct Environment {
        Preferences* defaults = nullptr; // the standard defaults when null
        AuthStore* auth = nullptr;
        CreditStore* credits = nullptr;
        UpdateController* updater = nullptr;
        // The window's route: read for the settings button, moved to settings by it and by
        // the credit row.
        ContentView* content = nullptr;
    };

    explicit SidebarFooterModel(Environment environment, QObject* parent = nullptr);

    // Follows another signed-in window's route (or none: settings then never opens).
    void setContent(ContentView* content);

    QString notchBadge() const;
    QString notchHelp() const;
    bool fnPushToTalkEnabled() const { return m_fnPushToTalk; }
    void setFnPushToTalkEnabled(bool enabled);
    bool fnSetupPending() const { return m_fnSetupPending; }
    void setFnSetupPending(bool pending);

    QString creditForm() const;
    QString creditText() const;
    qint64 creditBalance() const;
    QString creditTierName() const;
    QString creditForeground() const;
    QString creditFill() const;
    double creditFillOpacity() const;
    QString creditHelp() const;

    std::optional<UpdateActionModel> updateAction() const;
    bool updateShown() const { return updateAction().has_value(); }
    QString updateTitle() const { return updateText(&UpdateActionModel::title); }
    QString updateLabel() const { return updateText(&UpdateActionModel::label); }
    QString updateHelp() const { return updateText(&UpdateActionModel::help); }
    QString updateAccessibilityLabel() const { return updateText(&UpdateActionModel::accessibilityLabel); }
    QString updateAccessibilityValue() const { return updateText(&UpdateActionModel::accessibilityValue); }

    QString avatarInitial() const;
    QString accountName() const;
    QString accountHelp() const;

    QString appearanceRaw() const;
    bool appearanceIsLight() const;
    QString appearanceIcon() const;
    QString appearanceHelp() const;
    bool settingsOn() const;

    // The update row's click: the updater's own interactive check.
    Q_INVOKABLE void installUpdate();
    // Stores the other appearance; anything but "light" counts as dark.
    Q_INVOKABLE void toggleAppearance();
    // The settings button and the credit row; nothing changes while settings shows.
    Q_INVOKABLE void openSettings();

signals:
    void notchChanged();
    void creditsChanged();
    void updateChanged();
    void accountChanged();
    void appearanceChanged();
    void routeChanged();

private:
    std::optional<AuthUser> user() const;
    QString updateText(QString UpdateActionModel::*field) const;

    Environment m_env;
    QPointer<ContentView> m_content;
    QMetaObject::Connection m_routeConnection;
    bool m_fnPushToTalk = false;
    bool m_fnSetupPending = false;
};

} // namespace qv
