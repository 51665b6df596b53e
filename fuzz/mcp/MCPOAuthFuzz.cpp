// The OAuth readers on any bytes: WWW-Authenticate challenges, protected-resource and
// authorisation-server metadata, and token answers. None crashes, and what each accepts
// holds what the authoriser relies on.
//
// Input: a byte choosing the reader, then its text.
#include "mcp/MCPOAuth.h"
#include "support/FuzzInput.h"

using namespace qv;
using qv::fuzz::require;
using qv::fuzz::take;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const uint8_t reader = take<uint8_t>(data, size);
    const QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));
    switch (reader % 4) {
    case 0:
        for (const MCPAuthChallenge& challenge : parseMCPAuthChallenges(text)) {
            require(!challenge.scheme.isEmpty());
            for (auto it = challenge.parameters.begin(); it != challenge.parameters.end(); ++it)
                require(!it.key().isEmpty() && it.key() == it.key().toLower());
        }
        break;
    case 1:
        if (const auto metadata = MCPProtectedResourceMetadata::fromJson(text)) {
            require(!metadata->authorizationServers.isEmpty());
            for (const QString& server : metadata->authorizationServers)
                require(!QUrl(server).isRelative());
        }
        break;
    case 2:
        if (const auto metadata = MCPAuthorizationServerMetadata::fromJson(text)) {
            require(!metadata->authorizationEndpoint.isRelative() && !metadata->authorizationEndpoint.host().isEmpty());
            require(!metadata->tokenEndpoint.isRelative() && !metadata->tokenEndpoint.host().isEmpty());
        }
        break;
    default: {
        const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
        if (const auto tokens = parseMCPTokenResponse(text, now)) {
            require(!tokens->accessToken.isEmpty());
            require(!tokens->expiresAt || *tokens->expiresAt >= now);
            // What is kept reads back the same.
            const auto kept = MCPOAuthTokens::fromJson(tokens->toJson());
            require(kept && *kept == *tokens);
        }
    }
    }
    return 0;
}
