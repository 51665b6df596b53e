// Any "apollo_connections.json": what decodes is written back in a form that decodes to the
// same content, and writing that again changes no byte.
#include "plugins/apollo/ApolloIntegrationStore.h"

#include "support/FuzzInput.h"

using qv::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto decoded = qv::ApolloIntegrationStore::decode(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (!decoded)
        return 0;
    const QByteArray written = qv::ApolloIntegrationStore::encode(decoded->metadata, decoded->others);
    const auto again = qv::ApolloIntegrationStore::decode(written);
    require(again.has_value());
    require(again->metadata.keys() == decoded->metadata.keys());
    require(qv::ApolloIntegrationStore::encode(again->metadata, again->others) == written);
    return 0;
}
