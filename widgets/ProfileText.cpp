/*
 * Reads profile values from the data engine's global variables and converts label lists between
 * comma-separated text and string lists.
 */
#include "widgets/ProfileText.h"

#include "data/DataEngine.h"

#include <QRegularExpression>

QString ProfileText::global(const QString &name)
{
    const QVariant value = DataEngine::getInstance()->getGlobalVar(name);
    return value.isValid() ? value.toString() : QString();
}

// Any value other than "T", an unset one included, counts as a student.
QString ProfileText::userType()
{
    return global(QStringLiteral("LOGIN_USER_TYPE")) == QLatin1String("T") ? QStringLiteral("教职工")
                                                                           : QStringLiteral("学生");
}

// Splits at ASCII and full-width commas and drops empty pieces, so "a,,b，" gives "a" and "b";
// blanks around a label stay.
QStringList ProfileText::splitLabels(const QString &text)
{
    static const QRegularExpression separators(QStringLiteral("[,，]"));
    return text.split(separators, Qt::SkipEmptyParts);
}

QString ProfileText::joinLabels(const QStringList &labels)
{
    QStringList kept;
    for (const QString &label : labels)
        if (!label.isEmpty())
            kept.append(label);
    return kept.join(QLatin1Char(','));
}
