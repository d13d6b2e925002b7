#pragma once

#include <QMutex>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// Watches the log for a line that begins with a text, while it lives: a test waits
// for what the application says it did (a reply dropped) with QTRY_VERIFY(watch.seen()),
// or for it to have said it so many times with QTRY_COMPARE(watch.count(), n).
// Every line still reaches the handler before it, so QTest's own checks of the log
// (ignoreMessage) hold as usual.
class LogWatch
{
public:
    explicit LogWatch(const QString &prefix)
    {
        QMutexLocker lock(&mutex());
        s_current = this;
        m_prefix = prefix;
        m_previous = qInstallMessageHandler(&LogWatch::handle);
    }
    ~LogWatch()
    {
        QMutexLocker lock(&mutex());
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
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
            if (s_current) {
                if (message.startsWith(s_current->m_prefix))
                    ++s_current->m_count;
                previous = s_current->m_previous;
            }
        }
        if (previous)
            previous(type, context, message);
    }

    static inline LogWatch *s_current = nullptr;
    QString m_prefix;
    QtMessageHandler m_previous = nullptr;
    int m_count = 0;
};
