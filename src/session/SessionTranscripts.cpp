#include "session/SessionTranscripts.h"

#include <QHashFunctions>
#include <QJsonArray>

#include <cstring>

namespace qv::SessionTranscripts {

namespace {

// Feeds one JSON value into a running hash, every value tagged by its type and every text
// by its length, so no two different values feed the same sequence. Walking the values
// costs a fraction of encoding them, which matters at every save of a long transcript.
// Two running hashes with different seeds make 128 bits.
struct ItemHasher {
    size_t a = 0x243F6A8885A308D3ull, b = 0x13198A2E03707344ull;

    void bytes(const void* data, size_t size)
    {
        a = qHashBits(data, size, a);
        b = qHashBits(data, size, b ^ 0x9E3779B97F4A7C15ull);
    }
    void tag(char t, qsizetype size = 0)
    {
        const qint64 header[2] = {t, qint64(size)};
        bytes(header, sizeof header);
    }
    void text(QStringView s)
    {
        tag('s', s.size());
        bytes(s.utf16(), size_t(s.size()) * sizeof(char16_t));
    }
    void value(const QJsonValue& v)
    {
        switch (v.type()) {
        case QJsonValue::Null: tag('n'); break;
        case QJsonValue::Bool: tag(v.toBool() ? 't' : 'f'); break;
        case QJsonValue::Double: {
            const double d = v.toDouble();
            tag('d');
            bytes(&d, sizeof d);
            break;
        }
        case QJsonValue::String: text(v.toString()); break;
        case QJsonValue::Array: {
            const QJsonArray array = v.toArray();
            tag('a', array.size());
            for (const QJsonValue& element : array)
                value(element);
            break;
        }
        case QJsonValue::Object: object(v.toObject()); break;
        case QJsonValue::Undefined: tag('u'); break;
        }
    }
    void object(const QJsonObject& o)
    {
        tag('o', o.size());
        for (auto it = o.constBegin(); it != o.constEnd(); ++it) {
            text(it.key());
            value(it.value());
        }
    }
};

} // namespace

Stamp stampOf(const QList<ThreadTranscriptItem>& items, const QDateTime& updatedAt)
{
    ItemHasher hasher;
    for (const ThreadTranscriptItem& item : items)
        hasher.object(item.object);
    QByteArray hash(2 * sizeof(size_t), Qt::Uninitialized);
    std::memcpy(hash.data(), &hasher.a, sizeof(size_t));
    std::memcpy(hash.data() + sizeof(size_t), &hasher.b, sizeof(size_t));
    return Stamp{updatedAt, items.size(), hash};
}

Result extract(const AppSessionSnapshot& snapshot)
{
    Result result;
    result.stripped.schemaVersion = snapshot.schemaVersion;
    result.stripped.savedAt = snapshot.savedAt;
    result.stripped.tabs = snapshot.tabs;
    result.stripped.activeTabByWorkspace = snapshot.activeTabByWorkspace;
    result.stripped.panes.reserve(snapshot.panes.size());
    for (const SessionPaneRecord& record : snapshot.panes) {
        const auto* thread = std::get_if<ThreadPaneSnapshot>(&record);
        if (!thread || thread->thread.items.isEmpty()) {
            result.stripped.panes.append(record);
            continue;
        }
        result.transcripts.insert(thread->id,
                                  Extracted{thread->thread.items, stampOf(thread->thread.items, thread->thread.updatedAt)});
        ThreadPaneSnapshot emptied = *thread;
        emptied.thread.items.clear();
        result.stripped.panes.append(std::move(emptied));
    }
    return result;
}

} // namespace qv::SessionTranscripts
