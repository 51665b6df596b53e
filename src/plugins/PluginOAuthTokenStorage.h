#pragma once

#include "mcp/MCPOAuthAuthorizer.h"
#include "plugins/PluginOAuthTokenStore.h"

#include <memory>

namespace qv {

// A hosted plugin's token store as its OAuth authoriser sees it: the authoriser's tokens
// are kept as the store's access-token record. The record knows the issuing server, which
// the authoriser does not hand over, so a save keeps the one already recorded.
class PluginOAuthTokenStorage final : public MCPOAuthTokenStorage {
public:
    explicit PluginOAuthTokenStorage(std::shared_ptr<PluginOAuthTokenStore> store);

    std::optional<MCPOAuthTokens> load() override;
    void save(const MCPOAuthTokens& tokens) override;
    void clear() override;

    static MCPOAuthTokens tokensOf(const PluginOAuthAccessToken& record);
    static PluginOAuthAccessToken recordOf(const MCPOAuthTokens& tokens, std::optional<QUrl> authorizationServer);

private:
    std::shared_ptr<PluginOAuthTokenStore> m_store;
};

} // namespace qv
