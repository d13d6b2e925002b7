/*
 * Registers two callbacks with the data engine: one reads the active state when asked, the other
 * passes the URL on.
 */
#include "widgets/screen/DataEngineHooks.h"

#include "data/DataEngine.h"
#include "platform/AppLifecycle.h"
#include "platform/ImageLoader.h"

void DataEngineHooks::install()
{
    DataEngine::setActiveCheck([] { return AppLifecycle::instance().isActive(); });
    DataEngine::setFileEngineUrlListener([](const QString &url) { ImageLoader::setFileServerBase(url); });
}
