/*
 * Maps class names to makers in one table; make() runs the maker found at each call, and a name
 * without one gives nullptr.
 */
#include "widgets/screen/ScreenFactory.h"

#include "platform/UiLog.h"

#include <QHash>

namespace {
// Registered and used on the main thread only.
QHash<QString, ScreenFactory::Maker> &makers()
{
    static QHash<QString, ScreenFactory::Maker> table;
    return table;
}
}

void ScreenFactory::registerScreen(const QString &className, Maker maker)
{
    // A second maker under a name replaces the first; an empty one unregisters it, so make() never
    // calls an empty function.
    if (maker)
        makers().insert(className, std::move(maker));
    else
        makers().remove(className);
}

ViewController *ScreenFactory::make(const QString &className)
{
    const auto it = makers().constFind(className);
    if (it == makers().constEnd()) {
        qCWarning(lcUi) << "no screen registered under" << className;
        return nullptr;
    }
    return (*it)();
}

bool ScreenFactory::isRegistered(const QString &className)
{
    return makers().contains(className);
}
