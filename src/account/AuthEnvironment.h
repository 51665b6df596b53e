#pragma once

#include <QUrl>

namespace qv {

class BundleSettings;

// The base addresses of the maker's API and web site.
struct AuthEnvironment {
    QUrl apiURL;
    QUrl webURL;

    static QUrl defaultAPIURL();
    static QUrl defaultWebURL();

    // "QVOneAPIURL" and "QVOneWebURL" when present and acceptable (https, or http on a
    // loopback host); each falls back to its default on its own.
    static AuthEnvironment fromBundle(const BundleSettings& bundle);
    static AuthEnvironment fromBundle();

    // Whether an address may serve as a base: https, or plain http only to this computer.
    static bool isAcceptable(const QUrl& url);

    // "api <host[:port]> · web <host[:port]>"; an address without a host shows whole.
    QString displaySummary() const;
};

} // namespace qv
