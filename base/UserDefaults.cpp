#include "base/UserDefaults.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSaveFile>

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
    m_values.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    QDataStream in(&file);
    in.setVersion(QDataStream::Qt_6_4);
    quint32 magic = 0, format = 0;
    in >> magic >> format;
    if (magic != kMagic || format != kFormat) {
        qCWarning(lcDefaults) << "defaults file has an unknown layout, starting empty:" << path;
        return;
    }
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

void UserDefaults::setValue(const QString &key, const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return;
    QMutexLocker lock(&m_mutex);
    m_values.insert(key, value);
    saveLocked();
}

void UserDefaults::setValues(const QList<std::pair<QString, QVariant>> &values)
{
    QMutexLocker lock(&m_mutex);
    bool changed = false;
    for (const auto &[key, value] : values) {
        if (!value.isValid() || value.isNull())
            continue;
        m_values.insert(key, value);
        changed = true;
    }
    if (changed)
        saveLocked();
}

void UserDefaults::remove(const QString &key)
{
    QMutexLocker lock(&m_mutex);
    if (m_values.remove(key) > 0)
        saveLocked();
}

void UserDefaults::clear()
{
    QMutexLocker lock(&m_mutex);
    m_values.clear();
    saveLocked();
}

bool UserDefaults::saveLocked() const
{
    if (m_path.isEmpty())
        return false;
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly)) {
        qCWarning(lcDefaults) << "cannot write defaults file" << m_path << file.errorString();
        return false;
    }
    QDataStream out(&file);
    out.setVersion(QDataStream::Qt_6_4);
    out << kMagic << kFormat << m_values;
    if (!file.commit()) {
        qCWarning(lcDefaults) << "cannot save defaults file" << m_path << file.errorString();
        return false;
    }
    return true;
}
