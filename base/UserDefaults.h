#pragma once

#include <QMutex>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <utility>

// The persistent key-value store of the device: global variables and plain user
// defaults. Keys are any text ("/" and "." included); values are text, number,
// bool, date, list or map. A missing key reads as an invalid QVariant, never as
// an empty text. Every write is saved at once with an atomic file replace, and
// the store may be used from several threads. A change answers false when the disk
// refused its save: the file keeps its last whole content, while the change stays
// in memory and goes out with the next save that succeeds.
class UserDefaults
{
public:
    static UserDefaults &standard();

    // Points the store at a file and loads it; tests and the launch options use it.
    void setStorageFile(const QString &path);
    QString storageFile() const;

    QVariant value(const QString &key) const;
    bool contains(const QString &key) const;
    // An invalid value is ignored: the key keeps its old value.
    bool setValue(const QString &key, const QVariant &value);
    // Several values, each as setValue would set it, saved together with one replace
    // of the file; the list's order holds where a key comes twice.
    bool setValues(const QList<std::pair<QString, QVariant>> &values);
    bool remove(const QString &key);
    // Forgets every key (used by tests).
    bool clear();

private:
    UserDefaults() = default;
    bool saveLocked() const;

    mutable QMutex m_mutex;
    QString m_path;
    QVariantMap m_values;
};
