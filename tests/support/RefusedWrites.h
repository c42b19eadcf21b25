#pragma once

// For the length of a scope every write of this process to a regular file
// fails (EFBIG), the way a read-only or full disk refuses a table's
// change.  Tests run as root, where file modes refuse nothing; the file
// size limit binds root too.  POSIX only.

#include <csignal>
#include <sys/resource.h>

class RefusedWrites
{
public:
    RefusedWrites()
    {
        // Without a handler the refused write would end the process.
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit none = m_old;
        none.rlim_cur = 0;
        m_active = setrlimit(RLIMIT_FSIZE, &none) == 0;
    }
    ~RefusedWrites()
    {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    bool isActive() const { return m_active; }

    RefusedWrites(const RefusedWrites &) = delete;
    RefusedWrites &operator=(const RefusedWrites &) = delete;

private:
    rlimit m_old {};
    void (*m_oldHandler)(int) = nullptr;
    bool m_active = false;
};
