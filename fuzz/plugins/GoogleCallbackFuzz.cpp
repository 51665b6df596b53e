// A browser callback and a token response from arbitrary bytes (split at the first newline).
// A code comes back only when the callback carries no error, its first "state" is exactly
// the expected one and its first "code" is not empty; an expiry is always a valid date
// between one minute and ten years ahead.
#include "plugins/GoogleOAuth.h"

#include "support/FuzzInput.h"

#include <QJsonDocument>
#include <QUrlQuery>

using qv::fuzz::require;
using namespace qv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype newline = input.indexOf('\n');
    const QUrl callback(QString::fromUtf8(newline < 0 ? input : input.left(newline)));
    const QByteArray response = newline < 0 ? QByteArray() : input.mid(newline + 1);

    const QString expected = QStringLiteral("Zm9vYmFyYmF6cXV4cXV1eA");
    const auto code = GoogleOAuth::authorizationCode(callback, expected, QStringLiteral("Google Ads"));
    if (code) {
        require(!code->isEmpty());
        const QUrlQuery query(callback);
        require(query.queryItemValue(QStringLiteral("error"), QUrl::FullyDecoded).isEmpty());
        const QStringList states = query.allQueryItemValues(QStringLiteral("state"), QUrl::FullyDecoded);
        require(!states.isEmpty() && states.first() == expected);
        require(query.allQueryItemValues(QStringLiteral("code"), QUrl::FullyDecoded).first() == *code);
    } else {
        require(!code.error().description().isEmpty());
    }

    const QDateTime now(QDate(2026, 12, 17), QTime(12, 0), Qt::UTC);
    const QDateTime expiry = GoogleOAuth::expiryDate(QJsonDocument::fromJson(response).object(), now);
    require(expiry.isValid());
    const qint64 ahead = now.secsTo(expiry);
    require(ahead >= 60 && ahead <= qint64(10) * 366 * 24 * 3600);
    return 0;
}
