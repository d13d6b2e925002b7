#pragma once

#include "data/store/Contact.h"

#include <QList>
#include <QString>

// The user's groups of one kind ("Group" or "Chat") as the group lists show them: first
// "我管理的群" (the rows whose HAS_CHILD is "1"), then "我加入的群" ("0"); an empty
// section is left out, and rows with any other mark are in neither.
struct GroupSection
{
    QString name;
    QList<Contact> group;
};

QList<GroupSection> groupSectionsOf(const QString &orgType);
