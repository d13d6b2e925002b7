#pragma once

#include <QString>

// Addresses of files kept by the campus file server, and local paths that came from
// outside.
namespace FileAddress {
// A path or address as the server gives it: one that begins with "http" is used as it
// is; any other is put directly behind the file-engine URL, with no separator added.
QString absoluteUrl(const QString &path);
// The address is http or https (what the image loader and the web view may open).
bool isWebAddress(const QString &address);
// The path names an existing file inside `folder` (links resolved, so ".." or a link
// cannot lead out of it).
bool isFileInside(const QString &path, const QString &folder);
// The path names an existing file inside the signed-in user's folder.
bool isFileInsideUserFolder(const QString &path);
} // namespace FileAddress
