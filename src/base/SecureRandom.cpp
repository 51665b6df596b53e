#include "SecureRandom.h"

#include <openssl/err.h>
#include <openssl/rand.h>

#include <climits>

namespace qv {

Expected<QByteArray, CredentialStoreError> secureRandomBytes(qsizetype count)
{
    if (count < 0)
        return unexpected(CredentialStoreError::random(-50)); // a negative count is a caller error
    QByteArray out(count, Qt::Uninitialized);
    auto* p = reinterpret_cast<unsigned char*>(out.data());
    qsizetype left = count;
    while (left > 0) {
        const int chunk = int(std::min<qsizetype>(left, INT_MAX));
        if (RAND_bytes(p, chunk) != 1) {
            const unsigned long e = ERR_get_error();
            // Never hand back a partly filled buffer.
            out.fill('\0');
            return unexpected(CredentialStoreError::random(e ? int32_t(e & 0x7fffffff) : -1));
        }
        p += chunk;
        left -= chunk;
    }
    return out;
}

} // namespace qv
