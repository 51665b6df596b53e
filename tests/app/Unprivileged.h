#pragma once

#include <QDirIterator>
#include <QFile>
#include <QString>

#include <unistd.h>

namespace qv::test {

// Tests run as root on CI, and root ignores folder permissions. While this guard lives,
// a root process acts as "nobody" (effective ids only, restored on destruction), so a
// 0555 folder really is unwritable; for any other user it does nothing.
class Unprivileged {
public:
    Unprivileged()
    {
        if (::geteuid() == 0)
            m_switched = ::seteuid(65534) == 0;
        m_ok = ::geteuid() != 0;
    }
    ~Unprivileged()
    {
        if (m_switched)
            (void)::seteuid(0);
    }
    Unprivileged(const Unprivileged&) = delete;
    Unprivileged& operator=(const Unprivileged&) = delete;

    // False when root could not give up its rights; the caller should skip.
    bool ok() const { return m_ok; }

    // Makes everything at and under `path` nobody's (ids 65534), so that the guarded case
    // meets the permissions it sets itself and not root's folders on the way. Does nothing
    // for any other user.
    static bool handOver(const QString& path)
    {
        if (::geteuid() != 0)
            return true;
        bool ok = ::lchown(QFile::encodeName(path).constData(), 65534, 65534) == 0;
        QDirIterator it(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            ok = ::lchown(QFile::encodeName(it.next()).constData(), 65534, 65534) == 0 && ok;
        return ok;
    }

private:
    bool m_switched = false;
    bool m_ok = false;
};

} // namespace qv::test
