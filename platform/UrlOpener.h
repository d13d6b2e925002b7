#pragma once

#include <QList>
#include <QUrl>

// Hands an address to the system ("tel://" to the dialler, a web page to the browser).
// Tests turn recording on: the addresses are then kept in a list instead, and
// openURL answers `opens` (false: a system with nothing to open them with).
namespace UrlOpener {
// False when the system has nothing to open the address with.
bool openURL(const QUrl &url);
void setRecording(bool recording, bool opens = true);
QList<QUrl> recordedUrls();
void clearRecorded();
}
