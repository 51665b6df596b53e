/*
 * Helpers for telemetry tests: checking and decoding JSON lines, splitting a JSON Lines file, and
 * capturing log output. The capture replaces Qt's process-wide message handler for its lifetime
 * and finds its object through a static pointer, with one mutex guarding both pointer and lines.
 * Only one capture may therefore live at a time.
 */
#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <QFile>
#include <QList>
#include <QStringList>

#include <gtest/gtest.h>

#include <mutex>

namespace qv::test {

// A telemetry line must be one JSON object on one line.
inline ::testing::AssertionResult isJsonObjectLine(const QByteArray& line)
{
    if (line.contains('\n'))
        return ::testing::AssertionFailure() << "line feed inside: " << line.constData();
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
    // Valid JSON is not enough: an array parses without error but is refused as well.
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return ::testing::AssertionFailure() << error.errorString().toStdString() << " in " << line.constData();
    return ::testing::AssertionSuccess();
}

inline QJsonObject jsonObject(const QByteArray& line)
{
    return QJsonDocument::fromJson(line).object();
}

// Collects the log lines of one category while it lives (from any thread).
class LogCapture {
public:
    explicit LogCapture(const char* category) : m_category(category)
    {
        std::lock_guard lock(s_lock);
        s_current = this;
        m_previous = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture()
    {
        std::lock_guard lock(s_lock);
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }
    QStringList lines() const
    {
        std::lock_guard lock(s_lock);
        return m_lines;
    }

private:
    // Messages of other categories are dropped, not passed on to the previous handler. The mutex
    // is not recursive, so nothing in here may log.
    static void handle(QtMsgType, const QMessageLogContext& context, const QString& message)
    {
        std::lock_guard lock(s_lock);
        if (s_current && context.category && QByteArray(context.category) == s_current->m_category)
            s_current->m_lines.append(message);
    }

    QByteArray m_category;
    QStringList m_lines;
    QtMessageHandler m_previous = nullptr;
    static inline std::mutex s_lock;
    static inline LogCapture* s_current = nullptr;
};

// The lines of a JSON Lines file, without the final line feed's empty remainder.
inline QList<QByteArray> fileLines(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // "a\nb\n" splits into "a", "b" and an empty piece, which is removed. Only that one goes, so a
    // blank line elsewhere stays visible to the caller.
    QList<QByteArray> lines = f.readAll().split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace qv::test
