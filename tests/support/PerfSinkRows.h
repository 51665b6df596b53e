#pragma once

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QString>

namespace qv::test {

// The rows of a telemetry sink file whose name ("n") is `name`, in the order written.
inline QList<QJsonObject> perfSinkRows(const QString& path, const char* name)
{
    QList<QJsonObject> rows;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return rows;
    for (const QByteArray& line : f.readAll().split('\n')) {
        const QJsonObject row = QJsonDocument::fromJson(line).object();
        if (row.value("n").toString() == QLatin1String(name))
            rows << row;
    }
    return rows;
}

} // namespace qv::test
