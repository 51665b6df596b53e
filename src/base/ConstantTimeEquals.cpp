#include "ConstantTimeEquals.h"

#include <openssl/crypto.h>

namespace qv {

bool constantTimeEquals(QByteArrayView offered, QByteArrayView secret)
{
    if (offered.size() != secret.size())
        return false;
    return offered.isEmpty() || CRYPTO_memcmp(offered.data(), secret.data(), size_t(secret.size())) == 0;
}

} // namespace qv
