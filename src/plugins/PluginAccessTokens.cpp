#include "PluginAccessTokens.h"

#include "plugins/PluginConnectionStore.h"

namespace qv {

template <class Providing>
void StoredGrantAccessToken<Providing>::accessToken(PluginAccessTokenProviding::Done done)
{
    const auto grant = m_grants ? m_grants->grantStatus() : std::nullopt;
    auto token = grant && !grant->needsReauthorization ? m_grants->accessToken() : std::nullopt;
    if (!token || token->isEmpty())
        return done(unexpected(PluginGatewayError::unavailable(m_reconnectText)));
    done(std::move(*token));
}

template class StoredGrantAccessToken<GmailAccessTokenProviding>;
template class StoredGrantAccessToken<QuickBooksAccessTokenProviding>;

std::shared_ptr<GmailAccessTokenProviding> gmailAccessTokens(std::shared_ptr<const PluginGrantReading> grants)
{
    return std::make_shared<StoredGrantAccessToken<GmailAccessTokenProviding>>(std::move(grants), kGmailReconnectText);
}

std::shared_ptr<QuickBooksAccessTokenProviding> quickBooksAccessTokens(std::shared_ptr<const PluginGrantReading> grants)
{
    return std::make_shared<StoredGrantAccessToken<QuickBooksAccessTokenProviding>>(std::move(grants), kQuickBooksReconnectText);
}

} // namespace qv
