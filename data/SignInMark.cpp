#include "data/SignInMark.h"

#include "base/AppPaths.h"
#include "base/UserDefaults.h"
#include "base/WholeFile.h"
#include "data/SettingsKeys.h"

#include <QFile>

namespace {
QString markFile()
{
    return AppPaths::preferencesFolder() + QStringLiteral("/signed-in");
}
}

namespace SignInMark {

bool make()
{
    return QFile::exists(markFile()) || WholeFile::save(markFile(), QByteArray(), "sign-in mark");
}

void remove()
{
    QFile::remove(markFile());
}

bool signedOut()
{
    return UserDefaults::standard().value(SettingsKeys::kSignInMarked).toBool() && !QFile::exists(markFile());
}

} // namespace SignInMark
