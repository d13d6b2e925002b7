#pragma once

#include <QLoggingCategory>

// The screens' log category.
Q_DECLARE_LOGGING_CATEGORY(lcUi)
