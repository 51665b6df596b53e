#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QString>

#include <cstdint>
#include <optional>

namespace qv {

// Strict member reads for decoding telemetry records: a missing member or one of the wrong
// type records the first error and answers a zero value, so a decoder reads every member
// and checks ok() once at the end.
class PerfJsonReader {
public:
    explicit PerfJsonReader(const QJsonObject& object) : m_object(object) {}

    double number(const char* key);
    int64_t integer(const char* key);      // must be integral
    uint64_t unsignedInteger(const char* key);
    QString string(const char* key);
    QJsonObject object(const char* key);
    QJsonArray array(const char* key);
    bool has(const char* key) const;

    // Records an error of the caller's own (for nested records).
    void fail(const QString& message);

    bool ok() const { return m_error.isEmpty(); }
    const QString& error() const { return m_error; }

private:
    QJsonValue member(const char* key, QJsonValue::Type type, const char* what);

    QJsonObject m_object;
    QString m_error;
};

// Maps of names to numbers (rates, marks) as JSON objects and back. Reading copies members
// into `out` up to the first that is not a number, whose key goes to `badKey`, and answers
// whether every member was a number.
QJsonObject numberMapToJson(const QMap<QString, double>& map);
bool readNumberMap(const QJsonObject& object, QMap<QString, double>& out, QString* badKey = nullptr);

} // namespace qv
