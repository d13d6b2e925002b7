#pragma once

#include <QObject>

class QSocketNotifier;

// The signals that end the application from outside, SIGTERM (a desktop session that
// ends), SIGINT (Ctrl+C in a terminal) and SIGHUP (its terminal closed), end it as closing
// its window does: the handler only writes a byte to a pipe, and the main thread, woken
// by it, says so with ended(), for the application to quit the usual way (push ended,
// the store closed, the lock let go). A signal the process was started with ignored
// (nohup) stays ignored. One at a time; the signals' earlier handling comes back with
// its end.
class EndSignals : public QObject
{
    Q_OBJECT
public:
    explicit EndSignals(QObject *parent = nullptr);
    ~EndSignals() override;

    // Whether one of the signals has come (and ended() been emitted).
    bool received() const { return m_received; }

signals:
    void ended();

private:
    void takeSignals();

    QSocketNotifier *m_notifier = nullptr;
    bool m_received = false;
};
