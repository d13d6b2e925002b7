#pragma once

#include <QProcess>

#include <functional>

// A process a test starts (a broker, the local campus server, the application) that ends
// with the test however the test ends: at its fixture's stop, and also where that never
// runs, at an abort, a crash or the kill of a runner's time-out. The child asks the system
// for SIGKILL when its parent goes (PR_SET_PDEATHSIG), and ends at once where the parent
// has already gone before it asked.
//
// The system sends it when the thread that started the child ends: a test starts its
// processes from its main thread (or one that lives as long as the processes).
class TiedProcess : public QProcess
{
public:
    explicit TiedProcess(QObject *parent = nullptr);

    // What the child does first, before it is tied and before the program runs: a change
    // of account (which lets go of the tie, so it comes first). Only calls a child may
    // make between fork and exec (no allocation, no locks).
    void setChildSetUp(std::function<void()> setUp);

private:
    void tie();

    std::function<void()> m_setUp;
};
