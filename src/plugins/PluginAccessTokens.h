#pragma once

#include "base/Expected.h"
#include "plugins/PluginGatewayError.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace qv {

class PluginGrantReading;

// Hands a direct-API upstream the access token of its plugin's grant, or the sentence that
// tells the user to connect again. The token is never logged.
class PluginAccessTokenProviding {
public:
    using Done = std::function<void(Expected<QString, PluginGatewayError>)>;
    virtual ~PluginAccessTokenProviding() = default;
    virtual void accessToken(Done done) = 0;
};
class GmailAccessTokenProviding : public PluginAccessTokenProviding {};
// QuickBooks also needs the connected company, placed in every path, and its environment.
class QuickBooksAccessTokenProviding : public PluginAccessTokenProviding {
public:
    virtual void companyID(Done done) = 0;
    virtual bool usesSandbox() const = 0;
};
// Google Ads also needs the build's developer token and, when the grant names one, the
// manager account that every request goes through.
class GoogleAdsAccessTokenProviding : public PluginAccessTokenProviding {
public:
    virtual Expected<QString, PluginGatewayError> developerToken() const = 0;
    virtual std::optional<QString> loginCustomerID() const = 0;
};

inline const QString kGmailReconnectText = QStringLiteral("Gmail needs to be connected again on the Plugins screen.");
inline const QString kQuickBooksReconnectText = QStringLiteral("QuickBooks needs to be connected again on the Plugins screen.");
inline const QString kGoogleAdsReconnectText = QStringLiteral("Google Ads needs to be connected again on the Plugins screen.");

// The token of a stored grant, read afresh on every request; without a usable grant (none,
// one that needs renewing, or no token in it) the plugin's reconnect sentence.
template <class Providing>
class StoredGrantAccessToken final : public Providing {
public:
    StoredGrantAccessToken(std::shared_ptr<const PluginGrantReading> grants, QString reconnectText)
        : m_grants(std::move(grants))
        , m_reconnectText(std::move(reconnectText))
    {
    }
    void accessToken(PluginAccessTokenProviding::Done done) override;

private:
    std::shared_ptr<const PluginGrantReading> m_grants;
    QString m_reconnectText;
};

// The sources of a factory given none: every request is answered with the reconnect text.
class UnavailableGmailAccessToken final : public GmailAccessTokenProviding {
public:
    void accessToken(Done done) override { done(unexpected(PluginGatewayError::unavailable(kGmailReconnectText))); }
};
class UnavailableQuickBooksAccessToken final : public QuickBooksAccessTokenProviding {
public:
    void accessToken(Done done) override { done(unexpected(PluginGatewayError::unavailable(kQuickBooksReconnectText))); }
    void companyID(Done done) override { done(unexpected(PluginGatewayError::unavailable(kQuickBooksReconnectText))); }
    bool usesSandbox() const override { return false; }
};

std::shared_ptr<GmailAccessTokenProviding> gmailAccessTokens(std::shared_ptr<const PluginGrantReading> grants);
std::shared_ptr<QuickBooksAccessTokenProviding> quickBooksAccessTokens(std::shared_ptr<const PluginGrantReading> grants);

} // namespace qv
