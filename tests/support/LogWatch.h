#pragma once

#include <QMutex>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// Watches the log for a line that begins with a text, while it lives: a test waits
// for what the application says it did (a reply dropped) with QTRY_VERIFY(watch.seen()),
// or for it to have said it so many times with QTRY_COMPARE(watch.count(), n).
// Every line still reaches the handler before it, so QTest's own checks of the log
// (ignoreMessage) hold as usual. Watches made one inside another (on the stack) each
// count their own lines.
class LogWatch
{
public:
    explicit LogWatch(const QString &prefix)
    {
        QMutexLocker lock(&mutex());
        m_outer = s_current;
        s_current = this;
        m_prefix = prefix;
        if (!m_outer)
            m_previous = qInstallMessageHandler(&LogWatch::handle);
    }
    ~LogWatch()
    {
        QMutexLocker lock(&mutex());
        if (!m_outer)
            qInstallMessageHandler(m_previous);
        s_current = m_outer;
    }
    LogWatch(const LogWatch &) = delete;
    LogWatch &operator=(const LogWatch &) = delete;

    bool seen() const { return count() > 0; }
    int count() const
    {
        QMutexLocker lock(&mutex());
        return m_count;
    }

private:
    static QMutex &mutex()
    {
        static QMutex instance;
        return instance;
    }
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        QtMessageHandler previous = nullptr;
        {
            QMutexLocker lock(&mutex());
            for (LogWatch *watch = s_current; watch; watch = watch->m_outer) {
                if (message.startsWith(watch->m_prefix))
                    ++watch->m_count;
                previous = watch->m_previous;
            }
        }
        if (previous)
            previous(type, context, message);
    }

    static inline LogWatch *s_current = nullptr;
    QString m_prefix;
    QtMessageHandler m_previous = nullptr; // of the outermost watch
    LogWatch *m_outer = nullptr;
    int m_count = 0;
};
