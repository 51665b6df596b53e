#pragma once

// Shared by the stored-file fuzz targets: a private folder reused by every input, silent
// logging (a damaged input logs on every run), and a check that aborts so the fuzzer
// records the input.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>

namespace qv::fuzz {

inline void require(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "stored-file invariant broken: %s\n", what);
        std::abort();
    }
}

class StoreFolder {
public:
    StoreFolder()
    {
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
        require(m_dir.isValid(), "temporary folder");
    }

    QString dir() const { return m_dir.path(); }
    QString path(const QString& name) const { return m_dir.path() + QLatin1Char('/') + name; }
    QString path(const char* name) const { return path(QString::fromLatin1(name)); }

    // Every entry except the named ones, which are expected to be there.
    QStringList others(const QStringList& expected = {}) const
    {
        QStringList all = QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        for (const QString& name : expected)
            all.removeOne(name);
        return all;
    }

    void write(const char* name, const QByteArray& bytes) const
    {
        QFile f(path(name));
        require(f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size(), "write fixture");
    }

    QByteArray read(const QString& file) const
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    void clear() const
    {
        for (const QString& name : QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden))
            QFile::remove(m_dir.filePath(name));
    }

private:
    QTemporaryDir m_dir;
};

} // namespace qv::fuzz
