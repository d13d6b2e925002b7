#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>

// Saving a file whole or not at all. The bytes go to a temporary file beside the
// target, which takes the target's place only when every byte and the final flush
// were written; a write the disk refuses (full, over a size limit) cancels the save,
// so the old file stays exactly as it was. A failure is logged with `subject`, the
// kind of file ("defaults file", ...), never with its content.
namespace WholeFile {

// Answers whether the new content stands in the file. `permissions`, when given, are
// set on the new content before any byte is written.
bool save(const QString &path, const QByteArray &bytes, const char *subject, QFileDevice::Permissions permissions = {});

} // namespace WholeFile
