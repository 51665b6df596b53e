#pragma once

#include "base/CredentialStoreError.h"
#include "base/Expected.h"

#include <QByteArray>

namespace qv {

// `count` bytes from the system's cryptographically secure generator (OpenSSL RAND_bytes).
// A generator failure is an error carrying its status, never a buffer of zeros.
Expected<QByteArray, CredentialStoreError> secureRandomBytes(qsizetype count);

} // namespace qv
