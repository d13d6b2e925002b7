#include "platform/UrlOpener.h"

#include <QDesktopServices>
#include <QMutex>

namespace {
QMutex s_mutex;
bool s_recording = false;
bool s_opens = true;
QList<QUrl> s_recorded;
}

bool UrlOpener::openURL(const QUrl &url)
{
    {
        QMutexLocker lock(&s_mutex);
        if (s_recording) {
            s_recorded.append(url);
            return s_opens;
        }
    }
    return QDesktopServices::openUrl(url);
}

void UrlOpener::setRecording(bool recording, bool opens)
{
    QMutexLocker lock(&s_mutex);
    s_recording = recording;
    s_opens = opens;
}

QList<QUrl> UrlOpener::recordedUrls()
{
    QMutexLocker lock(&s_mutex);
    return s_recorded;
}

void UrlOpener::clearRecorded()
{
    QMutexLocker lock(&s_mutex);
    s_recorded.clear();
}
