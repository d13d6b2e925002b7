/*
 * Holds one screen size and one system version text for the whole process. The bar heights are
 * worked out from the version at each call, so a change shows at the next query. The values are
 * plain globals without a lock.
 */
#include "platform/DeviceMetrics.h"

#include <QRegularExpression>

namespace {
QSizeF g_screenSize(320, 568);
QString g_systemVersion = QStringLiteral("8.0");
}

QSizeF DeviceMetrics::screenSize() { return g_screenSize; }
void DeviceMetrics::setScreenSize(const QSizeF &size) { g_screenSize = size; }
QString DeviceMetrics::systemVersion() { return g_systemVersion; }
void DeviceMetrics::setSystemVersion(const QString &version) { g_systemVersion = version; }

double DeviceMetrics::systemVersionNumber()
{
    // Leading spaces are skipped. Text that does not begin with a digit gives 0.0, and so the bar
    // heights 44 and 0.
    static const QRegularExpression leading(QStringLiteral("^\\s*(\\d+(?:\\.\\d+)?)"));
    const auto match = leading.match(g_systemVersion);
    return match.hasMatch() ? match.captured(1).toDouble() : 0.0;
}

bool DeviceMetrics::isAboveSeven() { return systemVersionNumber() > 7.0; }
int DeviceMetrics::topBarHeight() { return isAboveSeven() ? 64 : 44; }
int DeviceMetrics::statusBarHeight() { return isAboveSeven() ? 20 : 0; }

void DeviceMetrics::reset()
{
    // These repeat the initial values above; change both together.
    g_screenSize = QSizeF(320, 568);
    g_systemVersion = QStringLiteral("8.0");
}
