/*
 * Answers reads from a map in memory and mirrors that map to one file as a binary stream with a
 * magic number and a format number in front. setStorageFile replaces the map with the file's
 * content; after that each change updates the map and rewrites the whole file. One mutex guards
 * path and map and stays held during the disk write, so saves reach the file in the order of their
 * changes.
 */
#include "base/UserDefaults.h"

#include "base/WholeFile.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcDefaults, "xingyuan.platform.defaults")

namespace {
constexpr quint32 kMagic = 0x58594446; // "XYDF"
constexpr quint32 kFormat = 1;
}

UserDefaults &UserDefaults::standard()
{
    static UserDefaults instance;
    return instance;
}

void UserDefaults::setStorageFile(const QString &path)
{
    QMutexLocker lock(&m_mutex);
    m_path = path;
    // Cleared before the file is opened, so that a missing or unreadable file leaves an empty
    // store and not the values of the former path.
    m_values.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    QDataStream in(&file);
    // Must stay equal to the version set in saveLocked, or the variants are read in another layout
    // than they were written.
    in.setVersion(QDataStream::Qt_6_4);
    quint32 magic = 0, format = 0;
    in >> magic >> format;
    if (magic != kMagic || format != kFormat) {
        qCWarning(lcDefaults) << "defaults file has an unknown layout, starting empty:" << path;
        return;
    }
    // Read into a local map first: a stream that breaks off halfway then leaves nothing half
    // loaded.
    QVariantMap values;
    in >> values;
    if (in.status() != QDataStream::Ok) {
        qCWarning(lcDefaults) << "defaults file is damaged, starting empty:" << path;
        return;
    }
    m_values = values;
}

QString UserDefaults::storageFile() const
{
    QMutexLocker lock(&m_mutex);
    return m_path;
}

QVariant UserDefaults::value(const QString &key) const
{
    QMutexLocker lock(&m_mutex);
    return m_values.value(key);
}

bool UserDefaults::contains(const QString &key) const
{
    QMutexLocker lock(&m_mutex);
    return m_values.contains(key);
}

bool UserDefaults::setValue(const QString &key, const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return true;
    QMutexLocker lock(&m_mutex);
    m_values.insert(key, value);
    return saveLocked();
}

bool UserDefaults::setValues(const QList<std::pair<QString, QVariant>> &values)
{
    QMutexLocker lock(&m_mutex);
    bool changed = false;
    for (const auto &[key, value] : values) {
        if (!value.isValid() || value.isNull())
            continue;
        m_values.insert(key, value);
        changed = true;
    }
    return !changed || saveLocked();
}

bool UserDefaults::remove(const QString &key)
{
    QMutexLocker lock(&m_mutex);
    return m_values.remove(key) == 0 || saveLocked();
}

bool UserDefaults::clear()
{
    QMutexLocker lock(&m_mutex);
    m_values.clear();
    return saveLocked();
}

// The caller holds m_mutex. It is not recursive, so locking it here again would deadlock.
bool UserDefaults::saveLocked() const
{
    if (m_path.isEmpty())
        return true; // a store without a file lives in memory only
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_4);
    out << kMagic << kFormat << m_values;
    // A save that fails keeps the last whole file; the values stay in memory and go
    // out with the next save that succeeds.
    return WholeFile::save(m_path, bytes, "defaults file");
}
