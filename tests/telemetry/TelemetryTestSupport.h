#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <gtest/gtest.h>

namespace qv::test {

// A telemetry line must be one JSON object on one line.
inline ::testing::AssertionResult isJsonObjectLine(const QByteArray& line)
{
    if (line.contains('\n'))
        return ::testing::AssertionFailure() << "line feed inside: " << line.constData();
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return ::testing::AssertionFailure() << error.errorString().toStdString() << " in " << line.constData();
    return ::testing::AssertionSuccess();
}

inline QJsonObject jsonObject(const QByteArray& line)
{
    return QJsonDocument::fromJson(line).object();
}

} // namespace qv::test
