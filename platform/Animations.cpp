/*
 * Answers with the value given to setEnabled once there is one, and until then from the platform's
 * name, asked anew at each call.
 */
#include "platform/Animations.h"

#include <QGuiApplication>

#include <optional>

namespace {
std::optional<bool> g_enabled;
}

bool Animations::enabled()
{
    if (g_enabled)
        return *g_enabled;
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

void Animations::setEnabled(bool enabled) { g_enabled = enabled; }

int Animations::duration(int milliseconds) { return enabled() ? milliseconds : 0; }
