#include "SealedFilePair.h"

#include "base/AtomicFile.h"
#include "base/FileOps.h"
#include "app/store/JSONStoreFile.h"
#include "app/store/SealedBox.h"
#include "base/SecureRandom.h"
#include "telemetry/log/PerfCategory.h"

#include <QFile>
#include <QFileInfo>

#include <openssl/crypto.h>

namespace qv {

namespace {

// Key bytes are wiped when they go out of scope.
struct KeyBytes {
    QByteArray bytes;
    ~KeyBytes() { clear(); }
    void clear()
    {
        if (!bytes.isEmpty())
            OPENSSL_cleanse(bytes.data(), size_t(bytes.size()));
        bytes.clear();
    }
    bool usable() const { return bytes.size() == SealedBox::keySize; }
};

enum class KeyFile { missing, usable, wrongLength };

// Reads at most one byte more than a key, so an oversized file is still told apart.
KeyFile readKey(const QString& path, KeyBytes& key)
{
    QFile file(path);
    if (!pathOccupied(path))
        return KeyFile::missing;
    if (!file.open(QIODevice::ReadOnly))
        return KeyFile::wrongLength;
    key.bytes = file.read(SealedBox::keySize + 1);
    if (file.error() != QFileDevice::NoError || !key.usable()) {
        key.clear();
        return KeyFile::wrongLength;
    }
    return KeyFile::usable;
}

bool readWhole(const QString& path, QByteArray& out)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    out = file.readAll();
    return file.error() == QFileDevice::NoError;
}

void logError(const QString& line)
{
    qCCritical(Perf::logger(PerfCategory::store)).noquote() << line;
}

} // namespace

SealedFilePair::SealedFilePair(QString directory, QString name)
    : m_directory(std::move(directory)), m_name(std::move(name))
{
}

QString SealedFilePair::keyPath() const
{
    return m_directory + QLatin1Char('/') + m_name + QStringLiteral(".key");
}

QString SealedFilePair::dataPath() const
{
    return m_directory + QLatin1Char('/') + m_name + QStringLiteral(".enc");
}

SealedFilePair::Read SealedFilePair::readPlaintext() const
{
    if (!pathOccupied(dataPath()))
        return {};
    QByteArray box;
    KeyBytes key;
    if (!readWhole(dataPath(), box) || readKey(keyPath(), key) != KeyFile::usable)
        return {ReadState::unopenable, {}};
    auto plaintext = SealedBox::open(box, key.bytes);
    if (!plaintext)
        return {ReadState::unopenable, {}};
    return {ReadState::plaintext, std::move(*plaintext)};
}

bool SealedFilePair::setAsideUnopenable() const
{
    const JSONStoreFile data{QUrl::fromLocalFile(dataPath()), m_name};
    const auto backup = data.setAside(true);
    logError(QStringLiteral("%1: %2 could not be opened; original at %3")
                 .arg(m_name, data.fileName(), backup ? backup->toLocalFile() : QStringLiteral("<not preserved>")));
    if (!backup)
        return false;

    // A key file of the wrong length is no use to the next save, but it is the only clue
    // to the data just set aside, so it goes beside that file under the same stamp.
    KeyBytes key;
    if (readKey(keyPath(), key) == KeyFile::wrongLength) {
        QString pairedName = backup->toLocalFile();
        pairedName.chop(4);
        pairedName += QStringLiteral(".key");
        QFile keyFile(keyPath());
        if (pathOccupied(pairedName) || !keyFile.rename(pairedName))
            JSONStoreFile{QUrl::fromLocalFile(keyPath()), m_name}.setAside(true);
    }
    return !pathOccupied(dataPath());
}

Expected<Ok, SealedFileError> SealedFilePair::writePlaintext(const QByteArray& plaintext,
                                                             const std::function<bool(const QByteArray&)>& opens) const
{
    if (!pathOccupied(m_directory)) {
        auto made = ensureDirectoryPath(m_directory, true);
        if (!made)
            return unexpected(SealedFileError::fileSystem(made.error().message));
    }

    KeyBytes key;
    readKey(keyPath(), key);
    if (pathOccupied(dataPath())) {
        // Replacing a data file is only safe when the current key opens it; anything else
        // may be the only copy of the user's secrets.
        bool openable = false;
        QByteArray box;
        if (key.usable() && readWhole(dataPath(), box)) {
            auto existing = SealedBox::open(box, key.bytes);
            openable = existing && opens(*existing);
        }
        if (!openable && !setAsideUnopenable())
            return unexpected(SealedFileError::corrupt());
    }

    if (!key.usable()) {
        auto fresh = secureRandomBytes(SealedBox::keySize);
        if (!fresh)
            return unexpected(SealedFileError::from(fresh.error()));
        key.bytes = std::move(*fresh);
        auto written = saveFileAtomically(keyPath(), key.bytes, FileMode::OwnerOnly);
        if (!written)
            return unexpected(SealedFileError::fileSystem(written.error().message));
    }

    auto box = SealedBox::seal(plaintext, key.bytes);
    if (!box)
        return unexpected(SealedFileError::from(box.error()));
    auto written = saveFileAtomically(dataPath(), *box, FileMode::OwnerOnly);
    if (!written)
        return unexpected(SealedFileError::fileSystem(written.error().message));
    return Ok{};
}

Expected<Ok, SealedFileError> SealedFilePair::remove() const
{
    QString keyError, dataError;
    const bool keyRemoved = removeItemIfPresent(keyPath(), &keyError);
    const bool dataRemoved = removeItemIfPresent(dataPath(), &dataError);
    if (!keyRemoved)
        return unexpected(SealedFileError::fileSystem(keyError));
    if (!dataRemoved)
        return unexpected(SealedFileError::fileSystem(dataError));
    return Ok{};
}

} // namespace qv
