// The data layer learns from the screens' side whether the application is active and
// tells the image loader the file server's address; both are set here, when the library
// that holds the screens is loaded, so every program that shows screens has them.
#include "data/DataEngine.h"
#include "platform/AppLifecycle.h"
#include "platform/ImageLoader.h"

namespace {
[[maybe_unused]] const bool hooksSet = [] {
    DataEngine::setActiveCheck([] { return AppLifecycle::instance().isActive(); });
    DataEngine::setFileEngineUrlListener([](const QString &url) { ImageLoader::setFileServerBase(url); });
    return true;
}();
}
