#include "data/SignInMark.h"

#include "base/AppPaths.h"
#include "base/UserDefaults.h"
#include "base/WholeFile.h"
#include "data/SettingsKeys.h"

#include <QFile>

#include <optional>

namespace {
// Far above any user id: a mark longer than that names nobody the application knows.
constexpr qint64 kMarkBytes = 1024;

QString markFile()
{
    return AppPaths::preferencesFolder() + QStringLiteral("/signed-in");
}

// The user the mark names: none without a mark, an empty text for a mark that names nobody.
std::optional<QString> markedUser()
{
    QFile file(markFile());
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return QString::fromUtf8(file.read(kMarkBytes));
}
}

namespace SignInMark {

bool make(const QString &userId)
{
    const std::optional<QString> marked = markedUser();
    if (marked && *marked == userId)
        return true;
    if (marked)
        remove();
    return WholeFile::save(markFile(), userId.toUtf8(), "sign-in mark");
}

void remove()
{
    QFile::remove(markFile());
}

bool signedOut()
{
    if (!UserDefaults::standard().value(SettingsKeys::kSignInMarked).toBool())
        return false;
    const std::optional<QString> marked = markedUser();
    return !marked
           || (!marked->isEmpty() && *marked != UserDefaults::standard().value(SettingsKeys::kUserId).toString());
}

} // namespace SignInMark
