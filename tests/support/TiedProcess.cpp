#include "support/TiedProcess.h"

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

TiedProcess::TiedProcess(QObject *parent) : QProcess(parent)
{
    tie();
}

void TiedProcess::setChildSetUp(std::function<void()> setUp)
{
    m_setUp = std::move(setUp);
    tie();
}

void TiedProcess::tie()
{
    // Read in the parent: in the child, getppid() then tells whether the parent is gone.
    const pid_t parent = ::getpid();
    setChildProcessModifier([setUp = m_setUp, parent] {
        if (setUp)
            setUp();
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent)
            ::_exit(127);
    });
}
