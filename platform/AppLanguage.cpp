/*
 * Sets the locale before it tries the translation, so dates and numbers are Chinese even when the
 * translation cannot be loaded.
 */
#include "platform/AppLanguage.h"

#include "platform/UiLog.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace AppLanguage {

bool install()
{
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    const QString name = QStringLiteral("qtbase_zh_CN");
    // Owned by the application, because an installed translator has to live as long as its texts
    // are used.
    auto *translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(name, folder) || !QCoreApplication::installTranslator(translator)) {
        qCWarning(lcUi).noquote() << "Qt's own texts stay in English: no" << name << "in" << folder;
        delete translator;
        return false;
    }
    return true;
}

} // namespace AppLanguage
