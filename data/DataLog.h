#pragma once

#include <QLoggingCategory>

// The data layer's log ("xingyuan.data"), defined beside the hub.
Q_DECLARE_LOGGING_CATEGORY(lcData)
