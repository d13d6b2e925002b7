#pragma once

#include "data/store/Contact.h"

#include <QList>
#include <QVariant>

// What the screens read out of the server's answers about groups.
namespace GroupAnswers {

// The members of a "queryStrangeGrpInfo" answer (its data's "members", beside
// "userGroup"), in list order: each an unstored Contact with ID ("memberId"), HEAD_IMG
// ("headImg") and NAME ("memberName"). An element that is not an object is skipped; an
// answer without a list has none.
QList<Contact> strangeGroupMembers(const QVariant &data);

} // namespace GroupAnswers
