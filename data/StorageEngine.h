#pragma once

#include <QString>

#include <optional>

// Local files: UTF-8 text files (the reply cache keeps its files with them) and
// files downloaded into the signed-in user's folder under the MD5 of their URL.
class StorageEngine
{
public:
    // Fetches the URL (blocking the calling thread) and stores the body at the
    // download path. Only http and https, and only a 2xx reply, count; otherwise
    // false, and an earlier file at the path stays as it was.
    static bool downloadNetFile(const QString &url);
    static QString reloadNetFile(const QString &url);
    static std::optional<QString> readFile(const QString &path);
    static bool writeFile(const QString &path, const QString &content);
    static bool removeFile(const QString &path);
    static bool checkPath(const QString &path);
};
