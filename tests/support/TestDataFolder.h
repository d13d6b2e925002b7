#pragma once

#include "base/AppPaths.h"
#include "base/SecretStore.h"
#include "shell/ShellRoutes.h"

#include <QTemporaryDir>

// A fresh data folder (documents, defaults and secrets) for one test program,
// with the desktop keychain turned off and the application's wiring installed as
// at start-up (the data layer's hooks, the routes between the screens).
class TestDataFolder
{
public:
    TestDataFolder()
    {
        SecretStore::instance().setKeychainEnabled(false);
        AppPaths::setDataFolder(m_dir.path());
        ShellRoutes::install();
    }
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};
