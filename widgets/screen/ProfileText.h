#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

// The profile's texts as the screens show and store them; the settings themselves are
// read and written through UserSettings.
namespace ProfileText {
// "教职工" when "LOGIN_USER_TYPE" is "T", else (also when absent) "学生".
QString userType();

// "LOGIN_USER_TAGS": label values separated by "," or "，" (the label picker wrote
// the first, free-text label screens the second). Empty parts are dropped.
QStringList splitLabels(const QString &text);
// The stored form: the values joined by ",".
QString joinLabels(const QStringList &labels);
}
