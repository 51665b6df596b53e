#pragma once

#include <QUrl>

#include <optional>

namespace qv {

class AppFlavor;
class BundleSettings;

// The base addresses of the maker's account API and of its web site.
struct AuthEnvironment {
    QUrl apiBaseURL;
    QUrl webURL;

    bool operator==(const AuthEnvironment&) const = default;

    // The built-in addresses, made once. (`default` itself is a C++ keyword.)
    static const AuthEnvironment& defaultEnvironment();

    // "QVOneAPIURL" and "QVOneWebURL" when present and accepted; each falls back to its
    // default on its own, without a message.
    static AuthEnvironment fromBundle(const BundleSettings& bundle);
    static AuthEnvironment fromBundle();

    // A configured address when it may serve as a base: https to any host, or plain http
    // only to "localhost", "127.0.0.1" or "::1" (scheme and host in any case). Anything
    // without a scheme or a host is none. An accepted address is used as written.
    static std::optional<QUrl> acceptedURL(const QString& text);
    // `base` with `path` after its own path (a base's path is a folder, "/" or not), all
    // else kept.
    static QUrl appendingPath(const QUrl& base, const QString& path);

    // "api <host[:port]> · web <host[:port]>"; an address without a host shows whole.
    QString displaySummary() const;

    // Whether the welcome screen names the service it signs in against: only a standard
    // build with a bundle identifier that talks to other than the built-in addresses.
    bool showsSignInTarget() const;
    bool showsSignInTarget(AppFlavor flavor, bool hasBundleIdentifier) const;
};

} // namespace qv
