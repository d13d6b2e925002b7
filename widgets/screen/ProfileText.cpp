/*
 * Converts the profile's stored settings to what screens show, and label lists back to their
 * stored text.
 */
#include "widgets/screen/ProfileText.h"

#include "data/UserSettings.h"

#include <QRegularExpression>

QString ProfileText::userType()
{
    return UserSettings::isStaff() ? QStringLiteral("教职工") : QStringLiteral("学生");
}

QStringList ProfileText::splitLabels(const QString &text)
{
    static const QRegularExpression separators(QStringLiteral("[,，]"));
    return text.split(separators, Qt::SkipEmptyParts);
}

QString ProfileText::joinLabels(const QStringList &labels)
{
    // Drops empty values, so "a", "", "b" joins to "a,b", which splitLabels() reads back as two
    // labels.
    QStringList kept;
    for (const QString &label : labels)
        if (!label.isEmpty())
            kept.append(label);
    return kept.join(QLatin1Char(','));
}
