#pragma once

// The records the account API answers with, and the signed-in session as the app stores it.
// Member names are the API's own. A required member that is missing, null or of the wrong
// kind fails the whole record; an optional one that is missing or null takes its default;
// members a record does not name are ignored.

#include "app/store/JSONDecodeError.h"
#include "base/Expected.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <optional>

namespace qv {

// The signed-in account.
struct AuthUser {
    QString id;
    QString email;
    bool emailVerified = false;
    QStringList roles; // from an array of texts or of {"name": ...} objects; any other shape is empty

    bool operator==(const AuthUser&) const = default;

    // The name the window shows: the address's local part with its first letter upper-cased
    // ("ada@…" is "Ada", "x.y@…" is "X.y"); the whole address when it has no "@".
    QString displayName() const;

    static Expected<AuthUser, JSONDecodeError> fromJSON(const QJsonValue& value);
    // "id", "email", "emailVerified", "roles" in that order, compact.
    QByteArray encoded() const;
};

// The token pair handed out at sign-in and at every refresh.
struct AuthTokens {
    QString accessToken;
    std::optional<QString> encryptedRefreshToken; // opaque to the app; sent back to refresh
    double expiresIn = 0;                         // seconds from arrival, fractions allowed

    bool operator==(const AuthTokens&) const = default;

    static Expected<AuthTokens, JSONDecodeError> fromJSON(const QJsonValue& value);
    QByteArray encoded() const;

    // When the access token runs out, for tokens that arrived at `arrival`. Any duration,
    // however absurd, gives a date that can be stored: far ones stop at the end of year 9999.
    QDateTime expiresAt(const QDateTime& arrival) const;
};

struct DesktopLoginInitResponse {
    bool success = false;
    QString loginSession;
    std::optional<double> expiresIn;

    static Expected<DesktopLoginInitResponse, JSONDecodeError> fromJSON(const QJsonValue& value);
};

// The answer to a code exchange, by "auth/desktop/exchange" or "auth/desktop/callback".
struct DesktopSessionResponse {
    bool success = false;
    AuthUser user;
    AuthTokens tokens;

    static Expected<DesktopSessionResponse, JSONDecodeError> fromJSON(const QJsonValue& value);
};

struct DesktopRefreshResponse {
    bool success = false;
    AuthTokens tokens;

    static Expected<DesktopRefreshResponse, JSONDecodeError> fromJSON(const QJsonValue& value);
};

struct MeResponse {
    AuthUser user;

    static Expected<MeResponse, JSONDecodeError> fromJSON(const QJsonValue& value);
};

struct CreditBalance {
    qint64 balance = 0;
    qint64 cycleBalance = 0;
    qint64 purchasedBalance = 0;
    qint64 currentCycleGranted = 0; // defaults to cycleBalance
    qint64 currentCycleSpent = 0;
    qint64 lifetimeGranted = 0;
    qint64 lifetimeSpent = 0;
    std::optional<QString> lastGrantedAt; // the server's text, read as a date only for display

    bool operator==(const CreditBalance&) const = default;

    static Expected<CreditBalance, JSONDecodeError> fromJSON(const QJsonValue& value);

    // The balance with the current locale's digit grouping.
    QString formattedBalance() const;
    // "lastGrantedAt" in the current locale's short date and time, or none when absent or
    // not an internet date-time (with or without fractional seconds).
    std::optional<QString> lastGrantedDisplay() const;
    static std::optional<QDateTime> parseInternetDate(const QString& text);
};

// The signed-in session as stored on disk. Dates are internet date-times to the second in
// UTC ("2026-01-02T03:04:05Z"); any other date form fails.
struct StoredCredentials {
    AuthUser user;
    QString accessToken;
    QDateTime accessTokenExpiresAt;
    QString encryptedRefreshToken;
    QString deviceFingerprint;

    bool operator==(const StoredCredentials&) const = default;

    static Expected<StoredCredentials, JSONDecodeError> fromJSON(const QJsonValue& value);
    // "user", "accessToken", "accessTokenExpiresAt", "encryptedRefreshToken",
    // "deviceFingerprint" in that order, compact.
    QByteArray encoded() const;
};

// Decodes a whole JSON text as one record; text that is no JSON fails like a bad record.
template <class T>
Expected<T, JSONDecodeError> decodeRecord(const QByteArray& json);

} // namespace qv
