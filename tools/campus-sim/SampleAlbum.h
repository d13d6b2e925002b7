#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <utility>

// A few pictures for a photo album that holds none yet, so that sending a picture or
// setting a head image has something to pick on a first run: a campus scene, a lake at
// dusk, a meadow of flowers, a tiled pattern and a portrait-like head image. All are
// drawn here, the same every time.
namespace SampleAlbum {
// Each picture's file name and its PNG bytes.
QList<std::pair<QString, QByteArray>> pictures();
// Makes the folder when it is missing and, when it holds no entry at all, writes the
// pictures into it; a folder that holds anything is left as it is. False (with the
// reason) when the folder cannot be made or a picture cannot be written.
bool fillIfEmpty(const QString &folder, QString *error = nullptr);
}
