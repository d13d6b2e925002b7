#include "base/DesktopHandlers.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QStringList>

namespace {
// A file of desktop entries: its groups ("[Default Applications]") by name, each of
// them its keys and values.
using Entries = QHash<QString, QHash<QString, QString>>;

const QString kDesktopEntry = QStringLiteral("Desktop Entry");

Entries readEntries(const QString &path)
{
    Entries entries;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return entries;
    QString group;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            group = line.mid(1, line.size() - 2);
            continue;
        }
        const int equals = line.indexOf(QLatin1Char('='));
        if (equals <= 0)
            continue;
        QHash<QString, QString> &keys = entries[group];
        const QString key = line.left(equals).trimmed();
        // The first of a repeated key holds, as the desktop's own readers take it.
        if (!keys.contains(key))
            keys.insert(key, line.mid(equals + 1).trimmed());
    }
    return entries;
}

QStringList listOf(const QString &value)
{
    return value.split(QLatin1Char(';'), Qt::SkipEmptyParts);
}

QString folderOf(const char *variable, const QString &fallback)
{
    const QString value = qEnvironmentVariable(variable);
    return value.isEmpty() ? fallback : value;
}

QStringList foldersOf(const char *variable, const QString &fallback)
{
    QStringList folders;
    for (const QString &folder : folderOf(variable, fallback).split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        // Relative paths in these variables are to be ignored.
        if (QDir::isAbsolutePath(folder))
            folders.append(folder);
    }
    return folders;
}

struct Folders
{
    QStringList lists; // the folders that hold mimeapps.list, most weighty first
    QStringList applications; // the applications folders, most weighty first
};

Folders foldersNow()
{
    const QString home = QDir::homePath();
    Folders folders;
    folders.applications.append(
        folderOf("XDG_DATA_HOME", home + QStringLiteral("/.local/share")) + QStringLiteral("/applications"));
    for (const QString &data : foldersOf("XDG_DATA_DIRS", QStringLiteral("/usr/local/share:/usr/share")))
        folders.applications.append(data + QStringLiteral("/applications"));
    folders.lists.append(folderOf("XDG_CONFIG_HOME", home + QStringLiteral("/.config")));
    folders.lists.append(foldersOf("XDG_CONFIG_DIRS", QStringLiteral("/etc/xdg")));
    folders.lists.append(folders.applications);
    return folders;
}

// The mimeapps.list files in the order they weigh: in each folder the current
// desktop's own ("gnome-mimeapps.list") before the common one.
QStringList mimeappsLists(const Folders &folders)
{
    QStringList desktops;
    for (const QString &desktop :
        qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(QLatin1Char(':'), Qt::SkipEmptyParts))
        desktops.append(desktop.toLower());
    QStringList lists;
    for (const QString &folder : folders.lists) {
        for (const QString &desktop : desktops)
            lists.append(folder + QLatin1Char('/') + desktop + QStringLiteral("-mimeapps.list"));
        lists.append(folder + QStringLiteral("/mimeapps.list"));
    }
    return lists;
}

// The .desktop files by their desktop file id (the path under the applications folder,
// "/" read as "-"); a file in a weightier folder hides one of the same id further on.
QHash<QString, QString> desktopFiles(const QStringList &applications)
{
    QHash<QString, QString> files;
    for (const QString &folder : applications) {
        const QDir root(folder);
        QDirIterator it(folder, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QString id = root.relativeFilePath(path);
            id.replace(QLatin1Char('/'), QLatin1Char('-'));
            if (!files.contains(id))
                files.insert(id, path);
        }
    }
    return files;
}
} // namespace

bool DesktopHandlers::hasHandler(const QString &mimeType)
{
    const Folders folders = foldersNow();
    const QHash<QString, QString> files = desktopFiles(folders.applications);
    QHash<QString, QHash<QString, QString>> read;
    const auto entryOf = [&](const QString &path) -> QHash<QString, QString> {
        auto it = read.find(path);
        if (it == read.end())
            it = read.insert(path, readEntries(path).value(kDesktopEntry));
        return *it;
    };
    // An application named somewhere counts only while its .desktop file is there and
    // not hidden (a hidden one is the user's way of taking it away).
    const auto installed = [&](const QString &id) {
        const auto file = files.constFind(id);
        return file != files.constEnd()
            && entryOf(*file).value(QStringLiteral("Hidden")).compare(QLatin1String("true"), Qt::CaseInsensitive) != 0;
    };

    QSet<QString> removed;
    for (const QString &list : mimeappsLists(folders)) {
        const Entries entries = readEntries(list);
        for (const QString &id : listOf(entries.value(QStringLiteral("Default Applications")).value(mimeType))) {
            if (installed(id))
                return true;
        }
        for (const QString &id : listOf(entries.value(QStringLiteral("Added Associations")).value(mimeType))) {
            if (!removed.contains(id) && installed(id))
                return true;
        }
        // Taken away here, an association of a less weighty file or of an application
        // itself no longer counts.
        for (const QString &id : listOf(entries.value(QStringLiteral("Removed Associations")).value(mimeType)))
            removed.insert(id);
    }

    const auto declared = [&](const QString &id) { return !removed.contains(id) && installed(id); };
    for (const QString &folder : folders.applications) {
        const Entries cache = readEntries(folder + QStringLiteral("/mimeinfo.cache"));
        for (const QString &id : listOf(cache.value(QStringLiteral("MIME Cache")).value(mimeType))) {
            if (declared(id))
                return true;
        }
    }
    // The cache is made by a tool the user may not have run since installing an
    // application: the applications' own MimeType= lines are the last word.
    for (auto file = files.constBegin(); file != files.constEnd(); ++file) {
        if (listOf(entryOf(file.value()).value(QStringLiteral("MimeType"))).contains(mimeType) && declared(file.key()))
            return true;
    }
    return false;
}
