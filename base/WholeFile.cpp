#include "base/WholeFile.h"

#include <QLoggingCategory>
#include <QSaveFile>

#include <cerrno>

Q_LOGGING_CATEGORY(lcWholeFile, "xingyuan.platform.files")

namespace WholeFile {

bool save(const QString &path, const QByteArray &bytes, const char *subject, QFileDevice::Permissions permissions)
{
    QSaveFile file(path);
    // Each step starts with no system error, so that a refusal names its own cause: the
    // file's error text is often empty after a write the disk refused.
    const auto failed = [&](const char *step, bool done) {
        if (done) {
            errno = 0;
            return false;
        }
        const int systemError = errno;
        const QString why = systemError ? qt_error_string(systemError) : file.errorString();
        qCWarning(lcWholeFile).nospace() << "cannot save the " << subject << " (" << step << ": " << why
                                         << "); the old one stays: " << path;
        file.cancelWriting();
        return true;
    };
    errno = 0;
    if (failed("open", file.open(QIODevice::WriteOnly)))
        return false;
    if (permissions && failed("permissions", file.setPermissions(permissions)))
        return false;
    // The file is buffered: a write may only fill the buffer, and the disk's refusal
    // shows at the flush. The commit does not look at the flush's answer, so both are
    // checked here before the new content may take the old one's place.
    if (failed("write", file.write(bytes) == bytes.size()) || failed("flush", file.flush())
        || failed("commit", file.commit()))
        return false;
    return true;
}

} // namespace WholeFile
