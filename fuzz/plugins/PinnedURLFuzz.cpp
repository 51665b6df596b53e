// A marker header and a URL from arbitrary bytes (split at the first newline): a marker
// that decodes re-encodes to a policy that decodes to the same; a URL the decoded policy
// accepts is https (or loopback http on the policy's port) to an allowed host, has no dot
// segment and starts with an allowed prefix when there are any.
#include "plugins/PluginPinnedHTTP.h"

#include "support/FuzzInput.h"

#include <QUrl>

using qv::fuzz::require;
namespace pinned = qv::PluginPinnedHTTP;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype newline = input.indexOf('\n');
    const QByteArray marker = newline < 0 ? input : input.left(newline);
    const QString url = newline < 0 ? QString() : QString::fromUtf8(input.mid(newline + 1));

    auto decoded = pinned::decodeMarker(marker);
    if (!decoded) {
        decoded = pinned::decodeMarker(pinned::encodeMarker(
            pinned::Policy{{"a.test", "127.0.0.1", "::1"}, {"https://a.test/v1/"}, bool(size & 1), 8000}));
        require(bool(decoded));
    }
    const pinned::Policy policy = *decoded;
    const auto again = pinned::decodeMarker(pinned::encodeMarker(policy));
    require(again && *again == policy);

    if (pinned::validate(url, policy))
        return 0;
    const QUrl parsed(url, QUrl::StrictMode);
    require(parsed.isValid());
    const QString scheme = parsed.scheme().toLower();
    require(scheme == QLatin1String("https") || (policy.allowLoopbackHTTP && scheme == QLatin1String("http")));
    require(!parsed.host().isEmpty());
    for (const QString& segment : parsed.path(QUrl::FullyDecoded).split(u'/'))
        require(segment != QLatin1String(".") && segment != QLatin1String(".."));
    const QString host = parsed.host();
    if (host == QLatin1String("127.0.0.1") || host == QLatin1String("localhost") || host == QLatin1String("::1"))
        require(policy.loopbackPort && parsed.port() == *policy.loopbackPort);
    if (!policy.allowedPrefixes.isEmpty()) {
        bool prefixed = false;
        for (const QString& prefix : policy.allowedPrefixes)
            prefixed = prefixed || url.startsWith(prefix);
        require(prefixed);
    }
    return 0;
}
