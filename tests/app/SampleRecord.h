#pragma once

// A record shaped like the stores' own (a UUID, text, a date, an integer, optional data),
// shared by the store-file tests, the crash-safety helper, the fuzz targets and benchmarks.

#include "app/store/JSONObjectReader.h"
#include "app/store/JSONObjectWriter.h"

#include <QList>

namespace qv::test {

struct SampleRecord {
    QUuid id;
    QString title;
    QDateTime createdAt;
    int count = 0;
    std::optional<QByteArray> attachment;

    static Expected<SampleRecord, JSONDecodeError> fromJSON(const QJsonValue& value)
    {
        JSONObjectReader r(value);
        SampleRecord s;
        s.id = r.required<QUuid>(u"id");
        s.title = r.required<QString>(u"title");
        s.createdAt = r.required<QDateTime>(u"createdAt");
        s.count = r.required<int>(u"count");
        s.attachment = r.optional<QByteArray>(u"attachment");
        return r.result(std::move(s));
    }

    QJsonValue toJSON() const
    {
        JSONObjectWriter w;
        w.set(u"id", id);
        w.set(u"title", title);
        w.set(u"createdAt", createdAt);
        w.set(u"count", count);
        w.setOptional(u"attachment", attachment);
        return w;
    }

    bool operator==(const SampleRecord&) const = default;
};

// A document store's content: a schema version and a list of records.
struct SampleDocument {
    int schemaVersion = 1;
    QList<SampleRecord> records;

    static Expected<SampleDocument, JSONDecodeError> fromJSON(const QJsonValue& value)
    {
        JSONObjectReader r(value);
        SampleDocument d;
        d.schemaVersion = r.required<int>(u"schemaVersion");
        d.records = r.required<QList<SampleRecord>>(u"records");
        return r.result(std::move(d));
    }

    QJsonValue toJSON() const
    {
        JSONObjectWriter w;
        w.set(u"schemaVersion", schemaVersion);
        w.set(u"records", records);
        return w;
    }

    bool operator==(const SampleDocument&) const = default;
};

// Record number `i` of a deterministic series, so a reader can check what it got.
inline SampleRecord sampleRecord(int i, int titleLength = 24)
{
    SampleRecord s;
    s.id = QUuid::fromString(QStringLiteral("%1-0000-4000-8000-000000000000").arg(uint(i), 8, 16, QLatin1Char('0')));
    s.title = QStringLiteral("record %1 ").arg(i).leftJustified(titleLength, QLatin1Char('x'));
    s.createdAt = QDateTime(QDate(2024, 5, 1), QTime(9, 30), Qt::UTC).addSecs(i);
    s.count = i;
    if (i % 3 == 0)
        s.attachment = QByteArray::number(i).repeated(4);
    return s;
}

inline QList<SampleRecord> sampleRecords(int n, int titleLength = 24)
{
    QList<SampleRecord> out;
    out.reserve(n);
    for (int i = 0; i < n; ++i)
        out.append(sampleRecord(i, titleLength));
    return out;
}

} // namespace qv::test
