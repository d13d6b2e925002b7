/*
 * Builds each path from the one above it: documents folder, then the user's id, then "data" or
 * "cache". Nothing is remembered between calls, so a path follows the id m_signIn gives at that
 * moment.
 */
#include "data/UserFolders.h"

#include "base/AppPaths.h"
#include "base/ObjectFormat.h"
#include "data/HubSignIn.h"

#include <QDir>
#include <QFileInfo>

namespace {
QString ensureFolder(const QString &path)
{
    if (!QFileInfo::exists(path))
        QDir().mkpath(path); // a failure shows in the later file operation
    return path;
}
}

UserFolders::UserFolders(HubSignIn &signIn) : m_signIn(signIn) {}

QString UserFolders::appPath()
{
    return AppPaths::documentsFolder() + QLatin1Char('/');
}

QString UserFolders::mainPath()
{
    // appPath() already ends in "/": "/docs/" and the id "u1" give "/docs/u1/".
    return ensureFolder(ObjectFormat::format(QStringLiteral("%@%@/"), {appPath(), m_signIn.userId()}));
}

QString UserFolders::dataPath()
{
    return ensureFolder(ObjectFormat::format(QStringLiteral("%@%@/"), {mainPath(), QStringLiteral("data")}));
}

QString UserFolders::cachePath()
{
    return ensureFolder(ObjectFormat::format(QStringLiteral("%@%@/"), {mainPath(), QStringLiteral("cache")}));
}
