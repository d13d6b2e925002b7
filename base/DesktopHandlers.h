#pragma once

#include <QString>

// The desktop's registry of the applications that open a kind of file or address, as
// freedesktop.org writes it down: the mimeapps.list files of the configuration and data
// folders ([Default Applications] and [Added Associations], less [Removed Associations])
// and the applications folders' mimeinfo.cache and .desktop files (their MimeType= lines).
// An application counts only where its .desktop file is there and not hidden. The folders
// are those of the XDG_* variables at the moment of the call, with the usual defaults.
namespace DesktopHandlers {

// Whether some application on this desktop takes the MIME type ("x-scheme-handler/tel"
// for the addresses that begin with "tel:").
bool hasHandler(const QString &mimeType);

} // namespace DesktopHandlers
