#pragma once

#include <QList>
#include <QUrl>

// Hands an address to the system ("tel:" to the dialler, a web page to the browser).
// An address of a scheme other than http, https and file goes out only where the
// desktop has an application registered for the scheme (DesktopHandlers): the
// desktop's opener reports success for any address it is handed, whether or not
// anything takes it.
//
// Tests turn recording on: the addresses are then kept in a list instead of opened,
// and openURL answers `opens` (false: a system with nothing to open them with), or,
// with RecordedAnswer::AsTheDesktop, records an address only where the desktop has
// a handler for it and answers as the desktop would.
namespace UrlOpener {
enum class RecordedAnswer { Opens, OpensNothing, AsTheDesktop };

// False when the system has nothing to open the address with.
bool openURL(const QUrl &url);
void setRecording(bool recording, bool opens = true);
void setRecording(bool recording, RecordedAnswer answer);
QList<QUrl> recordedUrls();
void clearRecorded();
}
