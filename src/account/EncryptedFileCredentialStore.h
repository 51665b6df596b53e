#pragma once

#include "account/CredentialStore.h"
#include "base/SerialSaves.h"

#include <mutex>

namespace qv {

// The session sealed with AES-256-GCM on disk, in four owner-only files of one folder:
// "auth_storage.key" (32 random bytes), "auth_credentials.enc" (nonce, ciphertext, tag),
// "auth_signed_out" (present after sign-out) and "device_fingerprint" (64 hex digits).
// Each operation runs under the instance's lock, on the caller's thread, except a save: that
// goes whole (key, seal, write) to a write queue of its own, so the caller never waits on the
// disk, and a load or a sign-out waits for it first; a save that fails is logged. Two instances over one folder do not
// coordinate; the app makes one.
class EncryptedFileCredentialStore final : public CredentialStore {
public:
    static constexpr const char* keyFileName = "auth_storage.key";
    static constexpr const char* dataFileName = "auth_credentials.enc";
    static constexpr const char* signedOutFileName = "auth_signed_out";
    static constexpr const char* fingerprintFileName = "device_fingerprint";

    // Over `directory`, or the data folder when none is given. Touches no file.
    explicit EncryptedFileCredentialStore(std::optional<QString> directory = std::nullopt);

    const QString& directory() const { return m_directory; }

    Expected<std::optional<StoredCredentials>, SealedFileError> load() override;
    Expected<Ok, SealedFileError> save(const StoredCredentials& credentials) override;
    Expected<Ok, SealedFileError> signOut() override;
    Expected<QString, SealedFileError> deviceFingerprint() override;
    // Returns once every queued session write is on disk.
    void waitForSaves() { m_saves.drain(); }

private:
    QString path(const char* name) const;
    Expected<Ok, SealedFileError> prepareDirectory() const;
    Expected<QByteArray, SealedFileError> makeKey() const;
    // The save itself, on the write queue.
    Expected<Ok, SealedFileError> writeSession(const StoredCredentials& credentials) const;

    QString m_directory;
    std::mutex m_lock;
    // Last, so that it goes first: the saves still queued run while the rest is here.
    SerialSaves m_saves{QByteArrayLiteral("ai.quorvantel.one.credentials-save"), nullptr};
};

} // namespace qv
