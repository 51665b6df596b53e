#pragma once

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

private:
    bool m_switched = false;
    bool m_ok = false;
};

} // namespace qv::test
