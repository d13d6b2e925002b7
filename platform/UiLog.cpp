/*
 * Defines the category object behind lcUi; its string is the name that logging rules match.
 */
#include "platform/UiLog.h"

Q_LOGGING_CATEGORY(lcUi, "xingyuan.ui")
