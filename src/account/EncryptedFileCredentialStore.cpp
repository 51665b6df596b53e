/*
 * Keeps the session, its key, a sign-out mark and a device fingerprint as separate files in one
 * folder. A save is handed to the write queue, where writeSession() prepares the folder, finds or
 * makes the key, seals the record, writes it and lastly clears the mark. load() goes the other
 * way, from mark to data to key, and it and signOut() drain the queue before they rely on those
 * files. An empty m_directory stands for "no folder" throughout.
 */
#include "EncryptedFileCredentialStore.h"

#include "app/store/SealedBox.h"
#include "base/AppFlavor.h"
#include "base/AtomicFile.h"
#include "base/FileOps.h"
#include "base/SecureRandom.h"
#include "telemetry/log/PerfCategory.h"

#include <QFile>
#include <QStringDecoder>

#include <openssl/crypto.h>

namespace qv {

namespace {

// Bytes that held a key or a session, wiped when they go out of scope (unless another copy
// still shares them).
struct Wiped {
    QByteArray bytes;
    ~Wiped()
    {
        // Calling data() on a shared array would first make a private copy, and the wipe would
        // then clear only that copy.
        if (!bytes.isEmpty() && bytes.isDetached())
            OPENSSL_cleanse(bytes.data(), size_t(bytes.size()));
    }
};

// A missing file and one that cannot be read both give nullopt, while an empty file gives an empty
// array.
std::optional<QByteArray> readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    // readAll() has no failure result of its own, so the error state is what tells a cut-off read
    // from a whole file.
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

SealedFileError noFolder()
{
    return SealedFileError::fileSystem(QStringLiteral("There is no data folder for the stored session."));
}

Expected<Ok, SealedFileError> writeOwnerOnly(const QString& path, const QByteArray& bytes)
{
    auto saved = saveFileAtomically(path, bytes, FileMode::OwnerOnly);
    if (!saved)
        return unexpected(SealedFileError::fileSystem(saved.error().message));
    return Ok{};
}

Expected<Ok, SealedFileError> removeIfPresent(const QString& path)
{
    QString error;
    if (!removeItemIfPresent(path, &error))
        return unexpected(SealedFileError::fileSystem(error));
    return Ok{};
}

} // namespace

// With neither a given directory nor a data folder the path becomes empty: load() then reports no
// session, and the other operations fail with noFolder().
EncryptedFileCredentialStore::EncryptedFileCredentialStore(std::optional<QString> directory)
    : m_directory(directory ? std::move(*directory) : AppFlavor::current().supportDirectory().value_or(QString()))
{
}

QString EncryptedFileCredentialStore::path(const char* name) const
{
    return m_directory + QLatin1Char('/') + QLatin1String(name);
}

Expected<Ok, SealedFileError> EncryptedFileCredentialStore::prepareDirectory() const
{
    if (m_directory.isEmpty())
        return unexpected(noFolder());
    if (pathOccupied(m_directory))
        return Ok{};
    auto made = ensureDirectoryPath(m_directory, true);
    if (!made)
        return unexpected(SealedFileError::fileSystem(made.error().message));
    return Ok{};
}

// The key reaches the disk before it is returned, so no session is sealed under a key that was not
// stored.
Expected<QByteArray, SealedFileError> EncryptedFileCredentialStore::makeKey() const
{
    auto key = secureRandomBytes(SealedBox::keySize);
    if (!key)
        return unexpected(SealedFileError::from(key.error()));
    if (auto written = writeOwnerOnly(path(keyFileName), *key); !written)
        return unexpected(written.error());
    return std::move(key).value();
}

Expected<std::optional<StoredCredentials>, SealedFileError> EncryptedFileCredentialStore::load()
{
    std::lock_guard guard(m_lock);
    // save() queues under the same lock, so no new write can slip in between this wait and the
    // reads below. The queued work never takes m_lock, so waiting here while holding it cannot
    // deadlock.
    m_saves.drain();
    if (m_directory.isEmpty() || pathOccupied(path(signedOutFileName)))
        return std::optional<StoredCredentials>();
    const std::optional<QByteArray> box = readFile(path(dataFileName));
    if (!box)
        return std::optional<StoredCredentials>();
    Wiped key{readFile(path(keyFileName)).value_or(QByteArray())};
    // Without a usable key the data stays: the next save replaces it under a new key.
    if (key.bytes.size() != SealedBox::keySize)
        return std::optional<StoredCredentials>();

    std::optional<StoredCredentials> session;
    // A box that does not open under this key and plaintext that does not decode both leave
    // `session` empty and are handled alike below.
    if (std::optional<QByteArray> opened = SealedBox::open(*box, key.bytes)) {
        Wiped plaintext{std::move(*opened)};
        if (auto decoded = decodeRecord<StoredCredentials>(plaintext.bytes))
            session = std::move(decoded).value();
    }
    if (!session) {
        // A failed removal is logged there; the session reads as unreadable all the same.
        removeItemIfPresent(path(dataFileName));
        // Corruption is normally reported once: with the data file gone, the next load() finds
        // nothing to read and returns no session.
        return unexpected(SealedFileError::corrupt());
    }
    return session;
}

// Ok means the write was queued, not that it succeeded. Only a missing folder is reported to the
// caller; later errors go to the log.
Expected<Ok, SealedFileError> EncryptedFileCredentialStore::save(const StoredCredentials& credentials)
{
    std::lock_guard guard(m_lock);
    if (m_directory.isEmpty())
        return unexpected(noFolder());
    // Reading the key and replacing the file both wait on the folder, which a flush in it can
    // hold: all of it runs on the write queue.
    m_saves.submit([this, credentials]() -> Expected<Ok, SaveError> {
        auto written = writeSession(credentials);
        if (!written) {
            qCCritical(Perf::logger(PerfCategory::auth)).noquote() << "the session could not be saved:" << written.error().message;
            return unexpected(SaveError{written.error().message});
        }
        return Ok{};
    });
    return Ok{};
}

// Runs without m_lock; load() and signOut() stay clear of it by draining the queue.
Expected<Ok, SealedFileError> EncryptedFileCredentialStore::writeSession(const StoredCredentials& credentials) const
{
    if (auto prepared = prepareDirectory(); !prepared)
        return prepared;
    Wiped key{readFile(path(keyFileName)).value_or(QByteArray())};
    // A missing, unreadable or wrong-length key is replaced by a new one, while a key of the right
    // length is reused from save to save.
    if (key.bytes.size() != SealedBox::keySize) {
        auto made = makeKey();
        if (!made)
            return unexpected(made.error());
        key.bytes = std::move(made).value();
    }
    Wiped plaintext{credentials.encoded()};
    auto box = SealedBox::seal(plaintext.bytes, key.bytes);
    if (!box)
        return unexpected(SealedFileError::from(box.error()));
    if (auto written = writeOwnerOnly(path(dataFileName), *box); !written)
        return written;
    // The mark goes only after the new data is in place, so a save that fails earlier leaves a
    // signed-out store signed out. If this removal fails, load() still returns no session.
    return removeIfPresent(path(signedOutFileName));
}

// The key and fingerprint files stay, so the next sign-in seals under the same key and reports the
// same device.
Expected<Ok, SealedFileError> EncryptedFileCredentialStore::signOut()
{
    std::lock_guard guard(m_lock);
    if (auto prepared = prepareDirectory(); !prepared)
        return prepared;
    // A session still on its way to the disk would land after the removal.
    m_saves.drain();
    // The mark goes first: should the removal fail, the store still reads as signed out.
    if (auto written = writeOwnerOnly(path(signedOutFileName), QByteArrayLiteral("signed-out\n")); !written)
        return written;
    return removeIfPresent(path(dataFileName));
}

Expected<QString, SealedFileError> EncryptedFileCredentialStore::deviceFingerprint()
{
    std::lock_guard guard(m_lock);
    if (m_directory.isEmpty())
        return unexpected(noFolder());
    if (const std::optional<QByteArray> stored = readFile(path(fingerprintFileName))) {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = QString(utf8.decode(*stored)).trimmed();
        // A stored value need not be hex: valid UTF-8 with at least 32 characters after trimming
        // is accepted. Counting in UCS-4 makes a surrogate pair one character, not two.
        if (!utf8.hasError() && text.toUcs4().size() >= 32)
            return text;
    }
    auto random = secureRandomBytes(32);
    if (!random)
        return unexpected(SealedFileError::from(random.error()));
    const QByteArray fingerprint = random->toHex();
    if (auto prepared = prepareDirectory(); !prepared)
        return unexpected(prepared.error());
    // Stored before it is returned, so a fingerprint that was handed out can be read back by later
    // calls. Its 32 bytes make 64 hex digits, which passes the length test above.
    if (auto written = writeOwnerOnly(path(fingerprintFileName), fingerprint); !written)
        return unexpected(written.error());
    return QString::fromLatin1(fingerprint);
}

} // namespace qv
