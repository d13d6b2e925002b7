/*
 * Writes pictures as PNG files under fresh names, on the calling thread or through a pool task.
 * saveImage runs saveImageNow in the worker, reads an empty path as failure and queues the outcome
 * to the application object's thread. The chosen folder is shared between the setter and the
 * workers, so both sides take the mutex.
 */
#include "platform/PhotoAlbum.h"

#include "platform/UiLog.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMetaObject>
#include <QMutex>
#include <QPointer>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>

namespace {
QMutex folderMutex;
QString folderValue;

// A name that is new in the folder: the time of the save, then a counter on a clash.
// The file is created here (exclusively), so two saves in one moment never share it.
QString createUniqueFile(const QDir &dir, QFile &file)
{
    const QString stem = QStringLiteral("IMG_") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss"));
    // The first try is the bare stem, then come "_1", "_2" and so on up to "_9999"; after that the
    // save fails.
    for (int n = 0; n < 10000; ++n) {
        const QString name = n == 0 ? stem + QStringLiteral(".png") : QStringLiteral("%1_%2.png").arg(stem).arg(n);
        file.setFileName(dir.filePath(name));
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return file.fileName();
        if (!file.exists())
            return QString(); // not a clash: the folder refuses new files
    }
    return QString();
}
}

QString PhotoAlbum::albumFolder()
{
    QMutexLocker lock(&folderMutex);
    if (!folderValue.isEmpty())
        return folderValue;
    return QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
}

void PhotoAlbum::setAlbumFolder(const QString &folder)
{
    QMutexLocker lock(&folderMutex);
    // Made absolute at once, so a later change of the working directory does not move the album.
    folderValue = folder.isEmpty() ? QString() : QDir(folder).absolutePath();
}

QString PhotoAlbum::saveImageNow(const QImage &image, QString *error)
{
    // Every failure leaves through here, so the log, the caller's error text and the empty path
    // agree.
    auto failed = [error](const QString &why) {
        if (error)
            *error = why;
        qCWarning(lcUi).noquote() << "album:" << why;
        return QString();
    };
    if (image.isNull())
        return failed(QStringLiteral("no picture"));
    const QString folder = albumFolder();
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return failed(QStringLiteral("the album folder cannot be made"));
    QFile file;
    const QString path = createUniqueFile(QDir(folder), file);
    if (path.isEmpty())
        return failed(QStringLiteral("the album folder refuses new files"));
    // The file already exists by now, so a failed write has to remove it or a broken picture would
    // stay in the album.
    if (!image.save(&file, "PNG")) {
        file.close();
        file.remove();
        return failed(QStringLiteral("the picture was not written"));
    }
    file.close();
    // Closing flushes what is still buffered, so a full disk may show up only now; the error must
    // be read after close().
    if (file.error() != QFileDevice::NoError) {
        file.remove();
        return failed(QStringLiteral("the picture was not written"));
    }
    return path;
}

void PhotoAlbum::saveImage(const QImage &image, QObject *context, Completion completion)
{
    QPointer<QObject> guard(context);
    // Kept apart from the guard, because a null guard alone cannot tell "no context given" from
    // "context gone".
    const bool hasContext = context != nullptr;
    (void)QtConcurrent::run([image, guard, hasContext, completion]() {
        QString error;
        const bool saved = !saveImageNow(image, &error).isEmpty();
        if (!completion)
            return;
        // The guard is read on the main thread only, where its object lives.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, hasContext, completion, saved, error]() {
                if (!hasContext || guard)
                    completion(saved, error);
            },
            Qt::QueuedConnection);
    });
}
