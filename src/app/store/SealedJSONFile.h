#pragma once

#include "app/store/JSONCodec.h"
#include "app/store/JSONEncoder.h"
#include "app/store/SealedFilePair.h"

#include <QJsonDocument>
#include <QUrl>

#include <optional>

namespace qv {

// One JSON document encrypted at rest (the plugin layer's connections and tokens): a key
// file of 32 random bytes and a data file sealed with AES-256-GCM under it, both 0600 in
// `directory`. All or nothing: a load gives the whole document or none. The plaintext is
// compact JSON with sorted keys and ISO-8601 dates.
//
// A data file that cannot be opened or decoded is moved aside, never deleted, and the load
// answers `corrupt`; see SealedFilePair for the rules that keep such a file safe. Each name
// in a folder belongs to one owner, which never runs two operations on it at once.
template <class Document>
struct SealedJSONFile {
    QUrl directory;
    QString name; // the base name of both files

    // None when there is no data file yet; never creates anything.
    Expected<std::optional<Document>, SealedFileError> load() const
    {
        const SealedFilePair pair = files();
        auto read = pair.readPlaintext();
        if (read.state == SealedFilePair::ReadState::nothing)
            return std::optional<Document>();
        if (read.state == SealedFilePair::ReadState::plaintext) {
            if (auto document = decodePlaintext(read.plaintext))
                return std::optional<Document>(std::move(*document));
        }
        pair.setAsideUnopenable();
        return unexpected(SealedFileError::corrupt());
    }

    Expected<Ok, SealedFileError> save(const Document& document) const
    {
        const QJsonValue value = JSONCodec<Document>::encode(document);
        const auto plaintext = JSONEncoder::compact().encodeDocument(value);
        if (!plaintext)
            return unexpected(SealedFileError::fileSystem(QStringLiteral("a sealed document must be a JSON object or array, not %1").arg(jsonKindName(value))));
        return files().writePlaintext(*plaintext, [](const QByteArray& existing) { return decodePlaintext(existing).has_value(); });
    }

    Expected<Ok, SealedFileError> remove() const { return files().remove(); }

private:
    SealedFilePair files() const { return SealedFilePair(directory.toLocalFile(), name); }

    static std::optional<Document> decodePlaintext(const QByteArray& plaintext)
    {
        QJsonParseError error;
        const QJsonDocument json = QJsonDocument::fromJson(plaintext, &error);
        if (error.error != QJsonParseError::NoError)
            return std::nullopt;
        auto document = JSONCodec<Document>::decode(json.isArray() ? QJsonValue(json.array()) : QJsonValue(json.object()));
        if (!document)
            return std::nullopt;
        return std::move(document).value();
    }
};

} // namespace qv
