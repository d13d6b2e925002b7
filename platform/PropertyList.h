#pragma once

#include <QVariant>

#include <optional>

class QIODevice;

// Reads property-list XML: <plist> holding one value, where a value is <dict> (keys
// and values in turn), <array>, <string>, <integer>, <real>, <true/>, <false/>,
// <date> (kept as its text) or <data> (Base64). Nothing is fetched: a DOCTYPE is read
// and ignored. A file that is not well-formed, or not of this shape, gives none.
namespace PropertyList {
std::optional<QVariant> read(QIODevice *device);
std::optional<QVariant> readFile(const QString &path);
} // namespace PropertyList
