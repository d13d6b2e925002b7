#pragma once

#include <QHash>
#include <QMutex>
#include <QString>

#include <optional>

// Secrets at rest (the signed-in user's password). They stay out of the general defaults
// file: in the desktop keychain when a Secret Service answers, otherwise in a file
// of their own readable only by the user. Reads come from memory, so any thread may
// read; writes happen on the thread that signs in or out.
class SecretStore
{
public:
    static SecretStore &instance();

    void setStorageFile(const QString &path);
    // The keychain is tried only when a desktop session bus exists; tests turn it off.
    void setKeychainEnabled(bool enabled);

    std::optional<QString> value(const QString &key) const;
    // A change answers false when the disk refused the file's save: the file keeps
    // its last whole content, and the change lives in memory until a later save.
    bool setValue(const QString &key, const QString &value);
    bool remove(const QString &key);

private:
    SecretStore();
    bool saveFileLocked() const;
    bool keychainWrite(const QString &key, const std::optional<QString> &value) const;
    std::optional<QString> keychainRead(const QString &key) const;

    mutable QMutex m_mutex;
    QString m_path;
    bool m_keychain = false;
    QHash<QString, QString> m_values;
    QHash<QString, bool> m_inKeychain;
};
