#pragma once

#include "base/Expected.h"

#include <QByteArray>
#include <QString>

namespace qv {

// A file that holds a secret for one running turn: created 0600 (never widened) under a
// fresh random name in a private folder, and removed when the object goes. A tool reads a
// secret from here that would otherwise sit in its environment, where every command the
// model runs inherits it.
class PrivateTurnFile {
public:
    // Writes `content` to <folder>/<prefix><32 hex digits><suffix>; nothing is left behind
    // when any step fails, and the error says which.
    static Expected<PrivateTurnFile, QString> create(const QString& folder, const QString& prefix, const QString& suffix,
                                                     const QByteArray& content);

    PrivateTurnFile(PrivateTurnFile&& other) noexcept;
    PrivateTurnFile& operator=(PrivateTurnFile&& other) noexcept;
    PrivateTurnFile(const PrivateTurnFile&) = delete;
    PrivateTurnFile& operator=(const PrivateTurnFile&) = delete;
    ~PrivateTurnFile();

    const QString& path() const { return m_path; }

private:
    explicit PrivateTurnFile(QString path) : m_path(std::move(path)) {}
    void remove();

    QString m_path;
};

} // namespace qv
