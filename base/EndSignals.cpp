/*
 * Turns asynchronous signals into one Qt signal by way of a non-blocking pipe. The constructor
 * opens the pipe, watches its read end and then installs the handler; the destructor undoes this
 * in the order that keeps the handler from meeting a closed pipe. The pipe and the saved actions
 * are process-wide, so a second instance stays inactive while the first lives.
 */
#include "base/EndSignals.h"

#include <QLoggingCategory>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <iterator>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcEndSignals, "xingyuan.platform.signals")

namespace {
constexpr int kEndSignals[] = {SIGTERM, SIGINT, SIGHUP};
// The pipe between the handler and the main thread, and what each signal did before.
int g_pipe[2] = {-1, -1};
struct sigaction g_before[std::size(kEndSignals)];
bool g_taken[std::size(kEndSignals)] = {};

extern "C" void noteEndSignal(int)
{
    // The handler can interrupt code that has yet to read errno, so write() must not leave its own
    // value there.
    const int saved = errno;
    const char byte = 1;
    // A full pipe has the news already.
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}
}

EndSignals::EndSignals(QObject *parent) : QObject(parent)
{
    if (g_pipe[0] >= 0 || ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        qCWarning(lcEndSignals) << "end signals end the process at once: no pipe for them";
        return;
    }
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &EndSignals::takeSignals);
    struct sigaction action = {};
    action.sa_handler = noteEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < std::size(kEndSignals); ++i) {
        // The first call only reads the present action; a signal found ignored is not replaced,
        // nor restored later.
        g_taken[i] = ::sigaction(kEndSignals[i], nullptr, &g_before[i]) == 0 && g_before[i].sa_handler != SIG_IGN
                     && ::sigaction(kEndSignals[i], &action, nullptr) == 0;
    }
}

EndSignals::~EndSignals()
{
    if (!m_notifier)
        return;
    // Handlers go back before the descriptors close, or a late signal would write to a closed or
    // reused descriptor.
    for (size_t i = 0; i < std::size(kEndSignals); ++i) {
        if (g_taken[i])
            ::sigaction(kEndSignals[i], &g_before[i], nullptr);
        g_taken[i] = false;
    }
    delete m_notifier;
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

void EndSignals::takeSignals()
{
    char bytes[16];
    // Drains the pipe until the non-blocking read finds nothing, so signals that came together
    // give one ended().
    while (::read(g_pipe[0], bytes, sizeof bytes) > 0) {
    }
    m_received = true;
    qCInfo(lcEndSignals) << "a signal ends the application";
    emit ended();
}
