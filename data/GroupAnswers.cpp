/*
 * Copies the wanted fields of each member record in the reply into a fresh list of contacts.
 */
#include "data/GroupAnswers.h"

#include "base/JsonText.h"

#include <QVariantMap>

QList<Contact> GroupAnswers::strangeGroupMembers(const QVariant &data)
{
    using JsonText::textOf;
    QList<Contact> members;
    for (const QVariant &v : data.toMap().value(QStringLiteral("members")).toList()) {
        if (v.typeId() != QMetaType::QVariantMap)
            continue; // not a member record
        const QVariantMap m = v.toMap();
        // The reference points into the list and holds only until it next grows, so each member is
        // filled before another is appended.
        Contact &member = members.emplaceBack();
        member.setMID(textOf(m, "memberId"));
        member.setMHEAD_IMG(textOf(m, "headImg"));
        member.setMNAME(textOf(m, "memberName"));
    }
    return members;
}
