#pragma once

#include <QByteArray>
#include <QDir>
#include <QString>
#include <QTemporaryDir>

// Points HOME at a private folder for the life of the object, so rules about "the home
// folder" are tested on folders the test owns. `home` may name a folder below a temporary
// root ("ann" gives <root>/ann), which leaves room for siblings such as <root>/anna.
class HomeOverride {
public:
    explicit HomeOverride(const QString& name = QStringLiteral("home"))
        : m_saved(qgetenv("HOME"))
    {
        m_home = QDir(m_root.path()).absoluteFilePath(name);
        QDir().mkpath(m_home);
        qputenv("HOME", m_home.toUtf8());
    }
    ~HomeOverride() { qputenv("HOME", m_saved); }

    QString home() const { return m_home; }
    QString root() const { return m_root.path(); }

private:
    QByteArray m_saved;
    QTemporaryDir m_root;
    QString m_home;
};
