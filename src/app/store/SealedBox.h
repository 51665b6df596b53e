#pragma once

#include "base/CredentialStoreError.h"
#include "base/Expected.h"

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

namespace qv {

// AES-256-GCM in its combined form: a 12-byte nonce, the ciphertext (as long as the
// plaintext) and the 16-byte tag, with no header and no additional authenticated data.
// This is the exact byte layout of every sealed data file on disk.
class SealedBox {
public:
    static constexpr qsizetype keySize = 32;
    static constexpr qsizetype nonceSize = 12;
    static constexpr qsizetype tagSize = 16;
    static constexpr qsizetype overhead = nonceSize + tagSize;

    // Seals under `key` (keySize bytes) with a fresh random nonce, so sealing the same
    // plaintext twice gives different bytes. randomFailed when no nonce could be drawn,
    // corrupt when the cipher refuses.
    static Expected<QByteArray, CredentialStoreError> seal(QByteArrayView plaintext, QByteArrayView key);

    // The plaintext, or none when the box is too short, the key is not keySize bytes or
    // the tag does not match (wrong key, or any bit changed).
    static std::optional<QByteArray> open(QByteArrayView combined, QByteArrayView key);
};

} // namespace qv
