#pragma once

#include <QLoggingCategory>

// Logging of the local store (connections, statements, data-access operations).
Q_DECLARE_LOGGING_CATEGORY(lcStore)
