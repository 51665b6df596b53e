#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QString>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace qv::test {

// The whole file, or empty when it cannot be read.
inline QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces the file's content; a file that cannot be opened fails the calling test.
inline void writeFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << qPrintable(path);
    f.write(data);
}

// The permission bits of what the path names (following a link).
inline mode_t modeOf(const QString& path)
{
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 0777;
}

// Takes every name a store file "<base>.json" in `folder` could be set aside under during
// the next few seconds, so setting it aside fails.
inline void occupySetAsideNames(const QString& folder, const QString& base, int seconds = 5)
{
    const QDateTime start = QDateTime::currentDateTimeUtc();
    for (int s = 0; s < seconds; ++s) {
        const QString stamp = start.addSecs(s).toString(QStringLiteral("yyyyMMdd-HHmmss"));
        writeFile(folder + QLatin1Char('/') + base + QStringLiteral(".corrupt-") + stamp + QStringLiteral(".json"), "taken");
        for (int n = 2; n <= 99; ++n)
            writeFile(folder + QStringLiteral("/%1.corrupt-%2-%3.json").arg(base, stamp).arg(n), "taken");
    }
}

} // namespace qv::test
