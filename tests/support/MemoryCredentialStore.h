#pragma once

#include "account/CredentialStore.h"

#include <QStringList>

namespace qv::test {

// A credential store in memory that logs what it was asked, and can be told to fail.
class MemoryCredentialStore final : public CredentialStore {
public:
    std::optional<StoredCredentials> stored;
    bool signedOut = false;
    bool failLoad = false;
    bool failSave = false;
    bool failSignOut = false;
    QString fingerprint = QStringLiteral("fp-0123");
    QStringList log;

    Expected<std::optional<StoredCredentials>, SealedFileError> load() override
    {
        log << QStringLiteral("load");
        if (failLoad)
            return unexpected(SealedFileError::corrupt());
        if (signedOut)
            return std::optional<StoredCredentials>();
        return stored;
    }
    Expected<Ok, SealedFileError> save(const StoredCredentials& credentials) override
    {
        log << QStringLiteral("save");
        if (failSave)
            return unexpected(SealedFileError::fileSystem(QStringLiteral("disk full")));
        stored = credentials;
        signedOut = false;
        return Ok{};
    }
    Expected<Ok, SealedFileError> signOut() override
    {
        log << QStringLiteral("signOut");
        signedOut = true;
        if (failSignOut)
            return unexpected(SealedFileError::fileSystem(QStringLiteral("read-only")));
        stored.reset();
        return Ok{};
    }
    Expected<QString, SealedFileError> deviceFingerprint() override { return fingerprint; }
};

} // namespace qv::test
