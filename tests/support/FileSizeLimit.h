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
