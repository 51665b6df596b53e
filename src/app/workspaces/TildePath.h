#pragma once

#include <QString>

namespace qv {

// Path spelling shared by the workspace record, the workspace store and the folder grants.
//
// expandTilde: a leading "~" becomes the current user's home folder (read afresh on every
// call, so tests can point HOME elsewhere); "~name" becomes that user's home folder from
// the password database. Anything else, including "~name" for an unknown user, is returned
// unchanged. Nothing else is normalised: symbolic links and dot components stay.
QString expandTilde(const QString& path);

// The tilde expanded, then redundant separators, "." and ".." components and a trailing
// separator removed. Symbolic links are not resolved.
QString standardizedPath(const QString& path);

// Symbolic links resolved as far as the path exists, then standardised. A path that does
// not exist is only standardised.
QString resolvedPath(const QString& path);

// The current user's home folder.
QString homeFolderPath();

// The path without trailing "/" characters, keeping at least one character: "/" stays "/".
QString trimTrailingSlashes(const QString& path);

// The reverse of expandTilde for the current user, the one rule every place that shows a
// folder uses: `path`, trailing slashes trimmed, with the home folder written "~" when it
// is the home folder or lies inside it, matched as whole path components (with home
// /home/ann, /home/anna/x stays as it is). Any other path, and any path while the home
// folder is empty or the root, comes back only trimmed.
QString tildeAbbreviated(const QString& path);

} // namespace qv
