#pragma once

#include <QString>

#include <optional>

namespace qv {

// The folder a program announces as its working directory (OSC 7: "file://host/path",
// percent-encoded, or a bare absolute path), as a local path the app may act on, or none
// when the announcement must not be trusted: a folder of another machine, a path that is
// not absolute, or one holding a control character (before or after percent-decoding) that
// would reach a clipboard or a command line through "Copy Path" or a restarted shell. The
// host must be empty, "localhost" or `localHostName`, compared without regard to case.
std::optional<QString> acceptedWorkingDirectory(const QString& report, const QString& localHostName);
// The same against this machine's name.
std::optional<QString> acceptedWorkingDirectory(const QString& report);

} // namespace qv
