#pragma once

#include "base/CredentialStoreError.h"

#include <QString>

#include <optional>

namespace qv {

// Why a sealed file operation failed: one of the credential store's errors (a sealed file
// that cannot be opened, decoded or sealed; a random source that refused), or the file
// system's own failure in its own words.
struct SealedFileError {
    std::optional<CredentialStoreError> credential;
    QString message;

    static SealedFileError from(const CredentialStoreError& error) { return {error, error.message()}; }
    static SealedFileError corrupt() { return from(CredentialStoreError::corruptData()); }
    static SealedFileError fileSystem(QString message) { return {std::nullopt, std::move(message)}; }

    bool isCorrupt() const { return credential && credential->kind == CredentialStoreError::corrupt; }
    bool isRandomFailure() const { return credential && credential->kind == CredentialStoreError::randomFailed; }
};

} // namespace qv
