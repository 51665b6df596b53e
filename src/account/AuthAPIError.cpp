#include "AuthAPIError.h"

namespace qv {

QString AuthAPIError::errorDescription() const
{
    switch (kind) {
    case Kind::http:
        return message ? *message : QStringLiteral("Quorvantel returned %1.").arg(status);
    case Kind::transport:
        return message ? *message : QStringLiteral("Couldn't reach Quorvantel.");
    case Kind::decoding:
        break;
    }
    return QStringLiteral("Quorvantel sent something this build doesn't understand.");
}

} // namespace qv
