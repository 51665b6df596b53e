#pragma once

#include "app/Unprivileged.h"
#include "support/FileFixtures.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <functional>

namespace qv::test {

inline QStringList filesIn(const QString& dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// The names "<base>.corrupt-<stamp>[-n].<suffix>" a damaged file is set aside under.
inline QStringList setAsideFiles(const QString& dir, const QString& base, const QString& suffix)
{
    const QRegularExpression pattern(QStringLiteral("^%1\\.corrupt-\\d{8}-\\d{6}(-\\d+)?\\.%2$")
                                         .arg(QRegularExpression::escape(base), suffix));
    return filesIn(dir).filter(pattern);
}

// Ways a sealed pair "<base>.key" + "<base>.enc" gets damaged on disk.
struct SealedDamage {
    const char* what;
    std::function<void(const QString& keyPath, const QString& dataPath)> apply;
};

inline QList<SealedDamage> sealedDamages()
{
    return {
        {"a flipped bit in the data file", [](const QString&, const QString& data) {
             QByteArray bytes = readAll(data);
             bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x01);
             writeFile(data, bytes);
         }},
        {"a truncated data file", [](const QString&, const QString& data) { writeFile(data, readAll(data).left(40)); }},
        {"a data file of 27 bytes", [](const QString&, const QString& data) { writeFile(data, readAll(data).left(27)); }},
        {"a key of 31 bytes", [](const QString& key, const QString&) { writeFile(key, readAll(key).left(31)); }},
        {"a key of 33 bytes", [](const QString& key, const QString&) { writeFile(key, readAll(key) + "x"); }},
        {"a missing key", [](const QString& key, const QString&) { QFile::remove(key); }},
    };
}

// Runs `body` as a user who cannot write into `dir` (made 0555, its files readable), so a
// damaged file there cannot be set aside. False when root rights could not be dropped.
inline bool withUnwritableFolder(const QString& dir, const std::function<void()>& body)
{
    // The unprivileged user keeps root's group, so the group bits must say what the other
    // bits say, or that user could not even read.
    for (const QString& name : filesIn(dir))
        QFile::setPermissions(dir + QLatin1Char('/') + name,
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    QFile::setPermissions(dir, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    bool ran = false;
    {
        Unprivileged guard;
        if (guard.ok()) {
            body();
            ran = true;
        }
    }
    QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return ran;
}

} // namespace qv::test
