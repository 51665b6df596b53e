#include "PluginOAuthTokenStorage.h"

#include <algorithm>

namespace qv {

namespace {

std::optional<QString> unlessEmpty(const QString& text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

} // namespace

PluginOAuthTokenStorage::PluginOAuthTokenStorage(std::shared_ptr<PluginOAuthTokenStore> store)
    : m_store(std::move(store))
{
}

std::optional<MCPOAuthTokens> PluginOAuthTokenStorage::load()
{
    const auto record = m_store->load();
    if (!record)
        return std::nullopt;
    return tokensOf(*record);
}

void PluginOAuthTokenStorage::save(const MCPOAuthTokens& tokens)
{
    const auto previous = m_store->load();
    m_store->save(recordOf(tokens, previous ? previous->authorizationServer : std::nullopt));
}

void PluginOAuthTokenStorage::clear()
{
    m_store->clear();
}

MCPOAuthTokens PluginOAuthTokenStorage::tokensOf(const PluginOAuthAccessToken& record)
{
    MCPOAuthTokens tokens;
    tokens.accessToken = record.value;
    tokens.tokenType = record.tokenType;
    tokens.refreshToken = record.refreshToken.value_or(QString());
    tokens.expiresAt = record.expiresAt;
    QStringList scopes(record.scopes.begin(), record.scopes.end());
    std::sort(scopes.begin(), scopes.end());
    tokens.scope = scopes.join(QLatin1Char(' '));
    tokens.clientID = record.clientID.value_or(QString());
    return tokens;
}

PluginOAuthAccessToken PluginOAuthTokenStorage::recordOf(const MCPOAuthTokens& tokens, std::optional<QUrl> authorizationServer)
{
    PluginOAuthAccessToken record;
    record.value = tokens.accessToken;
    record.tokenType = tokens.tokenType;
    const QStringList scopes = tokens.scope.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    record.scopes = QSet<QString>(scopes.begin(), scopes.end());
    record.refreshToken = unlessEmpty(tokens.refreshToken);
    // The file keeps whole seconds; so does memory, or a reload would differ from it.
    if (tokens.expiresAt)
        record.expiresAt = QDateTime::fromSecsSinceEpoch(tokens.expiresAt->toSecsSinceEpoch(), Qt::UTC);
    record.clientID = unlessEmpty(tokens.clientID);
    record.authorizationServer = std::move(authorizationServer);
    return record;
}

} // namespace qv
