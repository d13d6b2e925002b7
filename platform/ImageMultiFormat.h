#pragma once

#include <QByteArray>
#include <QImage>

#include <optional>

// The decoding step of the image loader: every downloaded or disk-cached image
// passes through imageWithData, which shrinks large data to 640 pixels wide and
// applies the EXIF orientation.
namespace ImageMultiFormat {

enum class Orientation { Up, Down, Left, Right, UpMirrored, DownMirrored, LeftMirrored, RightMirrored };

// Data of this many bytes or more is redrawn 640 wide (1025 whole kibibytes).
constexpr qsizetype kShrinkThreshold = 1025 * 1024;

std::optional<QImage> imageWithData(const QByteArray &data);
QImage compressImageWith(const QImage &image);
Orientation imageOrientationFromImageData(const QByteArray &data);
Orientation exifOrientationToiOSOrientation(qint32 exif);
// The image as shown under an orientation (the bitmap turned and mirrored accordingly).
QImage applyOrientation(const QImage &image, Orientation orientation);
bool isGif(const QByteArray &data);
}
