#pragma once

#include <QString>
#include <QVariant>
#include <QVariantList>

// Fills the "%@" markers of a text in order, the way the phone platform formats
// objects: a missing value is written as "(null)". Several stored key names depend
// on that text ("(null)_databaseversion", the address-book version key).
namespace ObjectFormat {
QString describe(const QVariant &value);
QString format(const QString &pattern, const QVariantList &values);
}
