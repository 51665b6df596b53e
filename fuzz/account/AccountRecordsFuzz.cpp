// What the account service sends, and what an account address setting holds, is outside
// input. The first byte picks the reader; the rest is its input. Every reader must answer
// without crashing, a record that decodes must encode to text that decodes and encodes
// the same again, and an accepted address must be https or plain http to this computer.

#include "account/AccountRecords.h"
#include "account/AuthAPI.h"
#include "account/AuthEnvironment.h"
#include "support/FuzzInput.h"

#include <QDateTime>

using namespace qv;
using fuzz::require;

namespace {

template <class T>
void roundTrip(const QByteArray& json)
{
    const auto record = decodeRecord<T>(json);
    if (!record)
        return;
    // Text that UTF-8 cannot carry (a lone surrogate) is written as a replacement, so the
    // check is that the written form is stable, not that every string survives unchanged.
    const auto again = decodeRecord<T>(record->encoded());
    require(again.has_value() && again->encoded() == record->encoded());
}

template <class T>
void decodeOnly(const QByteArray& json)
{
    (void)decodeRecord<T>(json);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray input(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    switch (data[0] % 11) {
    case 0: roundTrip<AuthUser>(input); break;
    case 1: {
        roundTrip<AuthTokens>(input);
        if (const auto tokens = decodeRecord<AuthTokens>(input))
            require(tokens->expiresAt(QDateTime::currentDateTimeUtc()).isValid());
        break;
    }
    case 2: roundTrip<StoredCredentials>(input); break;
    case 3: decodeOnly<DesktopLoginInitResponse>(input); break;
    case 4: decodeOnly<DesktopSessionResponse>(input); break;
    case 5: decodeOnly<DesktopRefreshResponse>(input); break;
    case 6: decodeOnly<MeResponse>(input); break;
    case 7: {
        const auto balance = decodeRecord<CreditBalance>(input);
        if (balance) {
            (void)balance->formattedBalance();
            (void)balance->lastGrantedDisplay();
        }
        break;
    }
    case 8: (void)AuthAPI::decodeErrorBody(input); break;
    case 9: {
        const std::optional<QUrl> url = AuthEnvironment::acceptedURL(QString::fromUtf8(input));
        if (url) {
            const QString scheme = url->scheme().toLower();
            const QString host = url->host(QUrl::FullyEncoded).toLower();
            require(scheme == QLatin1String("https")
                    || (scheme == QLatin1String("http")
                        && (host == QLatin1String("localhost") || host == QLatin1String("127.0.0.1")
                            || host == QLatin1String("::1"))));
        }
        break;
    }
    default: (void)CreditBalance::parseInternetDate(QString::fromUtf8(input)); break;
    }
    return 0;
}
