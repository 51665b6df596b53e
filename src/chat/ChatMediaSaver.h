#pragma once

#include "chat/ChatWorkerThread.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace qv {

// Why a media copy was not saved, with the text the user is shown.
struct ChatMediaError {
    enum class Kind {
        writeFailed, // the copy could not be written to the destination
        unsupported, // the source is neither a regular local file nor a web address
        downloadFailed, // the server answered with a status outside 200 to 299
        tooLarge, // the download passed the save limit
        transport, // the connection failed; `detail` holds the network's own wording
    };
    Kind kind = Kind::writeFailed;
    // The destination's file name for writeFailed, the network's wording for transport.
    QString detail;

    QString description() const;
    bool operator==(const ChatMediaError&) const = default;
};

// Saves copies of chat media: a local file is copied, a web address downloaded. Both stream
// into a temporary file beside the destination that takes its place only once whole, so a
// failed save leaves whatever was there untouched. The work runs on a thread of its own;
// results come back on the context object's thread.
class ChatMediaSaver : public QObject {
    Q_OBJECT
public:
    // 100 MiB: a download that states or delivers more is refused.
    static constexpr qint64 kDownloadLimit = 104857600;

    using Completion = std::function<void(std::optional<ChatMediaError>)>;

    explicit ChatMediaSaver(QObject* parent = nullptr);
    ~ChatMediaSaver() override;

    // Copies or downloads `source` to the local path `destination`.
    void save(const QUrl& source, const QString& destination, QObject* context, Completion done);

private:
    ChatWorkerThread m_thread{QStringLiteral("chat-media-saver")};
};

} // namespace qv
