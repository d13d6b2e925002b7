#pragma once

#include "base/AppPaths.h"
#include "base/SecretStore.h"

#include <QTemporaryDir>

// A fresh data folder (documents, defaults and secrets) for one test program,
// with the desktop keychain turned off.
class TestDataFolder
{
public:
    TestDataFolder()
    {
        SecretStore::instance().setKeychainEnabled(false);
        AppPaths::setDataFolder(m_dir.path());
    }
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};
