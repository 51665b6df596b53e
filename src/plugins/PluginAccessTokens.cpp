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

template class StoredGrantAccessToken<PluginAccessTokenProviding>;
template class StoredGrantAccessToken<GmailAccessTokenProviding>;

namespace {

// The stored QuickBooks grant also names its company and environment; a grant without a
// company cannot be used.
class StoredQuickBooksGrant final : public QuickBooksAccessTokenProviding {
public:
    explicit StoredQuickBooksGrant(std::shared_ptr<const PluginGrantReading> grants)
        : m_grants(std::move(grants))
        , m_token(m_grants, kQuickBooksReconnectText)
    {
    }
    void accessToken(Done done) override { m_token.accessToken(std::move(done)); }
    void companyID(Done done) override
    {
        const auto* books = dynamic_cast<const QuickBooksGrantReading*>(m_grants.get());
        const auto grant = books ? books->grantStatus() : std::nullopt;
        auto company = grant && !grant->needsReauthorization ? books->companyID() : std::nullopt;
        if (!company || company->isEmpty())
            return done(unexpected(PluginGatewayError::unavailable(kQuickBooksReconnectText)));
        done(std::move(*company));
    }
    bool usesSandbox() const override
    {
        const auto* books = dynamic_cast<const QuickBooksGrantReading*>(m_grants.get());
        return books && books->usesSandbox();
    }

private:
    std::shared_ptr<const PluginGrantReading> m_grants;
    StoredGrantAccessToken<PluginAccessTokenProviding> m_token;
};

} // namespace

std::shared_ptr<GmailAccessTokenProviding> gmailAccessTokens(std::shared_ptr<const PluginGrantReading> grants)
{
    return std::make_shared<StoredGrantAccessToken<GmailAccessTokenProviding>>(std::move(grants), kGmailReconnectText);
}

std::shared_ptr<QuickBooksAccessTokenProviding> quickBooksAccessTokens(std::shared_ptr<const PluginGrantReading> grants)
{
    return std::make_shared<StoredQuickBooksGrant>(std::move(grants));
}

} // namespace qv
