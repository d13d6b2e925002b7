/*
 * Decides whether an address is opened, recorded or refused. openURL first copies the recording
 * settings under the mutex; the two fixed answers record and return there, while every other path
 * asks hasOpener before it records or opens. The mutex guards the four statics and is released
 * before the handler lookup and the desktop call.
 */
#include "platform/UrlOpener.h"

#include "base/DesktopHandlers.h"
#include "platform/UiLog.h"

#include <QDesktopServices>
#include <QMutex>

namespace {
QMutex s_mutex;
bool s_recording = false;
UrlOpener::RecordedAnswer s_answer = UrlOpener::RecordedAnswer::Opens;
QList<QUrl> s_recorded;

// Whether something on this system takes the address. The browser and the file
// manager are always there; any other scheme is asked of the desktop's registry,
// since the desktop's opener (xdg-open) takes every address and reports success.
bool hasOpener(const QUrl &url)
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN) && !defined(Q_OS_ANDROID)
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("file"))
        return true;
    return DesktopHandlers::hasHandler(QStringLiteral("x-scheme-handler/") + scheme);
#else
    Q_UNUSED(url)
    return true;
#endif
}
}

bool UrlOpener::openURL(const QUrl &url)
{
    bool recording = false;
    RecordedAnswer answer = RecordedAnswer::Opens;
    {
        QMutexLocker lock(&s_mutex);
        recording = s_recording;
        answer = s_answer;
        // The address is recorded even under OpensNothing: the list grows by one and the caller
        // still gets false.
        if (recording && answer != RecordedAnswer::AsTheDesktop) {
            s_recorded.append(url);
            return answer == RecordedAnswer::Opens;
        }
    }
    if (!hasOpener(url)) {
        qCInfo(lcUi) << "nothing on this desktop takes" << url.scheme() << "addresses";
        return false;
    }
    // Recording gets this far only with AsTheDesktop, so a refused address never enters the list.
    // The first lock has ended by now, hence the second.
    if (recording) {
        QMutexLocker lock(&s_mutex);
        s_recorded.append(url);
        return true;
    }
    return QDesktopServices::openUrl(url);
}

void UrlOpener::setRecording(bool recording, bool opens)
{
    setRecording(recording, opens ? RecordedAnswer::Opens : RecordedAnswer::OpensNothing);
}

void UrlOpener::setRecording(bool recording, RecordedAnswer answer)
{
    QMutexLocker lock(&s_mutex);
    // Recorded addresses survive a switch in either direction; only clearRecorded empties the
    // list.
    s_recording = recording;
    s_answer = answer;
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
