/*
 * Reads the rows of one kind from the local store and sorts them in a single pass into two lists,
 * which keep the order of the query.
 */
#include "widgets/members/GroupSections.h"

#include "data/store/ContactDao.h"

QList<GroupSection> groupSectionsOf(const QString &orgType)
{
    const QList<Contact> rows = ContactDao::liveGroupsOfKind(orgType);
    QList<Contact> managed, joined;
    for (const Contact &row : rows) {
        // A missing mark becomes an empty string, which matches neither test below, so that row is
        // dropped.
        const QString hasChild = row.mHAS_CHILD().value_or(QString());
        if (hasChild == QLatin1String("1"))
            managed.append(row);
        else if (hasChild == QLatin1String("0"))
            joined.append(row);
    }
    QList<GroupSection> sections;
    if (!managed.isEmpty())
        sections.append({QStringLiteral("我管理的群"), managed});
    if (!joined.isEmpty())
        sections.append({QStringLiteral("我加入的群"), joined});
    return sections;
}
