#pragma once

#include "base/Expected.h"
#include "app/store/SealedFileError.h"

#include <QByteArray>
#include <QString>

#include <functional>

namespace qv {

// The two files of one sealed document in one folder: "<name>.key" (exactly 32 raw bytes,
// the AES-256 key) and "<name>.enc" (the sealed box: nonce, ciphertext, tag). Both are
// created owner-only (0600), and a folder created here is 0700.
//
// A data file that cannot be opened (no usable key beside it, a short box, a failed tag
// check, or a plaintext the owner cannot decode) is never deleted and never overwritten:
// it is moved aside as "<name>.corrupt-<stamp>.enc", with a key file of the wrong length
// beside it as "<name>.corrupt-<stamp>.key", and a new key is only ever drawn once no such
// data file is in place. This is the document-agnostic half of SealedJSONFile.
class SealedFilePair {
public:
    SealedFilePair(QString directory, QString name);

    QString keyPath() const;
    QString dataPath() const;

    enum class ReadState { nothing, plaintext, unopenable };
    struct Read {
        ReadState state = ReadState::nothing;
        QByteArray plaintext;
    };

    // The opened data file; nothing when there is no data file. Creates nothing.
    Read readPlaintext() const;

    // Moves an unopenable data file (and a key file of the wrong length) aside and logs
    // where it went. True when no data file is left in place.
    bool setAsideUnopenable() const;

    // Seals `plaintext` into the data file, under the existing key or a new one. An
    // existing data file for which `opens` (given its plaintext) is false is set aside
    // first; if that fails nothing is written and the answer is `corrupt`.
    Expected<Ok, SealedFileError> writePlaintext(const QByteArray& plaintext,
                                                 const std::function<bool(const QByteArray&)>& opens) const;

    // Removes the key file, then the data file; the first failure after trying both.
    Expected<Ok, SealedFileError> remove() const;

private:
    QString m_directory;
    QString m_name;
};

} // namespace qv
