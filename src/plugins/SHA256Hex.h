#pragma once

#include <QByteArray>
#include <QString>

namespace qv {

// The SHA-256 digest of the bytes as 64 lowercase hexadecimal digits: how the gateway
// names bearer tokens and tool-call fingerprints without keeping what they digest.
QString sha256Hex(const QByteArray& bytes);

} // namespace qv
