#pragma once

#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// Runs `work` in a forked child whose files may not grow past `bytes` (RLIMIT_FSIZE),
// with SIGXFSZ ignored, so that a write past the limit fails as it would on a full disk
// instead of ending the process. Answers whether `work` answered true there; what it did
// to the files is on disk for the test to read afterwards.
inline bool underFileSizeLimit(rlim_t bytes, const std::function<bool()> &work)
{
    const pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0) {
        const rlimit limit{bytes, bytes};
        setrlimit(RLIMIT_FSIZE, &limit);
        std::signal(SIGXFSZ, SIG_IGN);
        _exit(work() ? 0 : 1);
    }
    int status = 0;
    return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The same for this process while it lives, in every thread: no file may grow past
// `bytes`, a write past it fails (EFBIG) as on a full disk, and its end lifts the limit
// again (only the soft limit is lowered). What this process prints to a file meanwhile is
// lost with the rest; a pipe, as under ctest, takes it.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        m_taken = getrlimit(RLIMIT_FSIZE, &m_before) == 0;
        const rlimit limit{bytes, m_before.rlim_max};
        m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        m_taken = m_taken && setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit()
    {
        if (m_taken)
            setrlimit(RLIMIT_FSIZE, &m_before);
        std::signal(SIGXFSZ, m_previousHandler);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

    bool holds() const { return m_taken; }

private:
    rlimit m_before{};
    void (*m_previousHandler)(int) = SIG_DFL;
    bool m_taken = false;
};
