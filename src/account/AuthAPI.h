#pragma once

#include <QString>

namespace qv {

class BundleSettings;

namespace AuthAPI {

// The application's version: the bundle's "CFBundleShortVersionString" when it is text,
// else "0.1.0". Computed once per process.
QString appVersion();
QString appVersion(const BundleSettings& bundle);

} // namespace AuthAPI

} // namespace qv
