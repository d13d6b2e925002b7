#pragma once

#include <QImage>
#include <QString>

class ImageView;

// Pictures of message rows: head images, message pictures and article pictures.
namespace CellPictures {
// The placeholder every row shows until a picture arrives, or when it fails.
const QString &placeholderName();
// Shows a picture from the file server: the path goes through the address rule
// (FileAddress::absoluteUrl) and the image loader, with the placeholder meanwhile.
// An empty path shows the placeholder and loads nothing.
void showServerPicture(ImageView *view, const QString &path);
// Shows a local picture file, read once and kept; the placeholder when it does not
// decode. The caller checks where the path leads.
void showLocalPicture(ImageView *view, const QString &path);
} // namespace CellPictures
