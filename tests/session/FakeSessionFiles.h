#pragma once

#include "session/SessionSnapshotDisk.h"

#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

namespace qv::test {

// An in-memory file system under "/data" for the snapshot disk: files, folders, a log of
// every operation in the order it was asked for, and failures to inject per operation and
// path. Paths in the log and in `fail` are relative to the root ("session.json",
// "session-transcripts/<id>.json"); the root itself is ".".
class FakeSessionFiles {
public:
    const QString root = QStringLiteral("/data");
    QMap<QString, QByteArray> files; // by relative path
    QSet<QString> folders;           // relative paths, beside the root itself
    QStringList calls;
    // "read session.json", "move session.json", "write session.json", "remove x.json": the
    // operation fails with this text.
    QMap<QString, QString> failures;

    QString path(const QString& relative) const { return relative == QLatin1String(".") ? root : root + QLatin1Char('/') + relative; }

    SessionSnapshotDisk disk(const QDateTime& now = QDateTime(QDate(2024, 5, 1), QTime(10, 0, 0), Qt::UTC))
    {
        SessionSnapshotDisk d;
        d.url = path(QStringLiteral("session.json"));
        d.io = io();
        d.now = [now] { return now; };
        return d;
    }

    SessionSnapshotDisk::IO io()
    {
        SessionSnapshotDisk::IO io;
        io.exists = [this](const QString& p) {
            const QString r = relative(p);
            calls.append(QStringLiteral("exists ") + r);
            return files.contains(r) || folders.contains(r) || r == QLatin1String(".");
        };
        io.read = [this](const QString& p, qint64 atMost) -> Expected<QByteArray, SaveError> {
            const QString r = relative(p);
            calls.append(QStringLiteral("read ") + r);
            if (auto f = failure(QStringLiteral("read ") + r))
                return unexpected(*f);
            if (!files.contains(r))
                return unexpected(SaveError{QStringLiteral("no such file")});
            return files.value(r).left(atMost);
        };
        io.writeAtomic = [this](const QByteArray& data, const QString& p) -> Expected<Ok, SaveError> {
            const QString r = relative(p);
            calls.append(QStringLiteral("write ") + r);
            if (auto f = failure(QStringLiteral("write ") + r))
                return unexpected(*f);
            if (r.contains(QLatin1Char('/')))
                folders.insert(r.left(r.lastIndexOf(QLatin1Char('/'))));
            files.insert(r, data);
            return Ok{};
        };
        io.move = [this](const QString& from, const QString& to) -> Expected<Ok, SaveError> {
            const QString r = relative(from), t = relative(to);
            calls.append(QStringLiteral("move %1 %2").arg(r, t));
            if (auto f = failure(QStringLiteral("move ") + r))
                return unexpected(*f);
            if (!files.contains(r))
                return unexpected(SaveError{QStringLiteral("no such file")});
            files.insert(t, files.take(r));
            return Ok{};
        };
        io.remove = [this](const QString& p) -> Expected<Ok, SaveError> {
            const QString r = relative(p);
            calls.append(QStringLiteral("remove ") + r);
            if (auto f = failure(QStringLiteral("remove ") + r))
                return unexpected(*f);
            if (!files.remove(r))
                return unexpected(SaveError{QStringLiteral("no such file")});
            return Ok{};
        };
        io.list = [this](const QString& p) {
            const QString r = relative(p);
            calls.append(QStringLiteral("list ") + r);
            QStringList out;
            if (failure(QStringLiteral("list ") + r))
                return out;
            const QString prefix = r == QLatin1String(".") ? QString() : r + QLatin1Char('/');
            for (const QString& f : files.keys()) {
                if (f.startsWith(prefix) && !f.mid(prefix.size()).contains(QLatin1Char('/')))
                    out.append(path(f));
            }
            return out;
        };
        return io;
    }

private:
    QString relative(const QString& p) const
    {
        if (p == root)
            return QStringLiteral(".");
        return p.startsWith(root + QLatin1Char('/')) ? p.mid(root.size() + 1) : p;
    }
    std::optional<SaveError> failure(const QString& key) const
    {
        if (!failures.contains(key))
            return std::nullopt;
        return SaveError{failures.value(key)};
    }
};

} // namespace qv::test
