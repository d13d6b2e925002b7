#pragma once

#include <QImage>
#include <QObject>
#include <QString>

#include <functional>

// The phone's saved-photos album: a folder of pictures (the system's pictures
// location unless the configuration or a test names another). Every save makes a
// new file with a name of its own; nothing is ever replaced.
namespace PhotoAlbum {

using Completion = std::function<void(bool saved, const QString &error)>;

QString albumFolder();
// Empty restores the pictures location.
void setAlbumFolder(const QString &folder);

// Writes the picture as a new PNG file in the album off the main thread. The
// completion (when given) runs on the main thread with the write's real outcome,
// and not at all once `context` (an object of the main thread) is gone.
void saveImage(const QImage &image, QObject *context = nullptr, Completion completion = {});
// The same, on the calling thread; answers the new file's path, or empty on failure.
QString saveImageNow(const QImage &image, QString *error = nullptr);

}
