#pragma once

#include "account/AccountRecords.h"
#include "app/store/SealedFileError.h"
#include "base/Expected.h"

#include <QString>

#include <optional>

namespace qv {

// Where the signed-in session lives between launches, and this installation's device
// fingerprint. A failure is a CredentialStoreError (random source, unreadable session) or
// the file system's own, in its own words.
class CredentialStore {
public:
    virtual ~CredentialStore() = default;

    // The stored session; none when there is none to restore.
    virtual Expected<std::optional<StoredCredentials>, SealedFileError> load() = 0;
    // Stores the session in place of any other and clears the signed-out mark.
    virtual Expected<Ok, SealedFileError> save(const StoredCredentials& credentials) = 0;
    // Marks the store signed out and removes the stored session.
    virtual Expected<Ok, SealedFileError> signOut() = 0;
    // The installation's fingerprint, made on first use.
    virtual Expected<QString, SealedFileError> deviceFingerprint() = 0;
};

} // namespace qv
