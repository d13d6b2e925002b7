/*
 * Builds file URLs and vets addresses and local paths. The folder checks resolve both sides on
 * disk at the time of the call, so their answer holds only for that moment.
 */
#include "data/FileAddress.h"

#include "data/DataEngine.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

QString FileAddress::absoluteUrl(const QString &path)
{
    if (path.startsWith(QLatin1String("http")))
        return path;
    return DataEngine::getInstance()->fileEngineUrl() + path;
}

bool FileAddress::isWebAddress(const QString &address)
{
    const QUrl url(address);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        && !url.host().isEmpty();
}

bool FileAddress::isFileInside(const QString &path, const QString &folder)
{
    if (path.isEmpty() || folder.isEmpty())
        return false;
    const QFileInfo file(path);
    if (!file.isFile())
        return false;
    const QString real = file.canonicalFilePath();
    const QString root = QFileInfo(folder).canonicalFilePath();
    if (real.isEmpty() || root.isEmpty())
        return false;
    // The added slash keeps sibling folders out: with root "/data/ann", "/data/ann2/x.png" would
    // otherwise pass as inside.
    return real.startsWith(root + QLatin1Char('/'));
}

bool FileAddress::isFileInsideUserFolder(const QString &path)
{
    const QString userId = DataEngine::getInstance()->userId();
    if (userId.isEmpty())
        return false; // without a user the "user folder" would be the documents folder itself
    return isFileInside(path, DataEngine::getInstance()->mainPath());
}
