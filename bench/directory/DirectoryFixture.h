#pragma once

#include <QString>
#include <QStringList>
#include <QVariantList>

// The directory that the directory benchmarks share: 20,000 people in 400 units (one
// of them a unit of 2,000), the signed-in user's eight relation buckets of 20 to 800
// people, 50 groups and 30 discussion groups with their members. Names are Chinese,
// pinyin is lower case with a few upper-case, digit and empty values, and one person
// in twenty has not activated the account (the default head image).
namespace DirectoryFixture {
constexpr int kPeople = 20000;
constexpr int kUnits = 400;
constexpr int kBigUnitPeople = 2000;
constexpr int kGroups = 50;
constexpr int kDiscussionGroups = 30;
constexpr int kMembersPerGroup = 25;

// The signed-in user of the fixture (a person of the big unit).
QString userId();
// The unit of 2,000 people, the user's own unit ("USER_ORGID").
QString bigUnitId();
// The unit ids, the big unit first.
QStringList unitIds();
// The relation keys of the eight buckets, with their sizes.
QList<QPair<QString, int>> relationBuckets();
// Every row of the directory as the server sends them (one load).
QVariantList rows();
// Name pieces the people's names are made of; search keys come from them.
QStringList nameParts();

// Loads the rows into the signed-in user's store and sets the user's unit; false when
// nothing was stored.
bool load();
}
