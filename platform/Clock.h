#pragma once

#include <QDateTime>

#include <functional>

// The one source of "now" for every time rule; tests put their own clock in.
namespace Clock {
QDateTime now();
void setNowProvider(std::function<QDateTime()> provider);
void reset();
}
