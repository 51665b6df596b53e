// Any access token: the account label read from it, when there is one, holds an "@" and is
// the "email" or "preferred_username" claim of a payload that decodes as Base64url.
#include "plugins/HostedMCPSignIn.h"

#include "support/FuzzInput.h"

#include <QJsonDocument>
#include <QJsonObject>

using qv::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString token = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<QString> email = qv::accountEmailFromJWT(token);
    if (!email)
        return 0;
    require(email->contains(u'@'));
    const QStringList pieces = token.split(u'.', Qt::SkipEmptyParts);
    require(pieces.size() >= 2);
    QByteArray text = pieces[1].toLatin1().replace('-', '+').replace('_', '/');
    text += QByteArray((4 - text.size() % 4) % 4, '=');
    const auto payload = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    require(bool(payload));
    const QJsonObject claims = QJsonDocument::fromJson(*payload).object();
    require(claims.value(QLatin1String("email")).toString() == *email
            || claims.value(QLatin1String("preferred_username")).toString() == *email);
    return 0;
}
