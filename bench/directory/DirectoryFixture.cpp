/*
 * Generates a directory by arithmetic on a person's index, without random numbers, so each load
 * produces the same rows. rows() puts the nodes and one home row per person first, then further
 * rows for the same people in relation buckets and groups. Such rows share the ID and the name but
 * differ in PK_ID and REF_ID, so queries that want people instead of memberships must collapse
 * them. load() stores the rows and then records the user's unit.
 */
#include "DirectoryFixture.h"

#include "data/DataEngine.h"
#include "data/store/ContactDao.h"

#include <QPair>

namespace DirectoryFixture {
namespace {
// Keeps a character with its pinyin, so that a generated NAME and its QP are built from the same
// parts.
struct Part
{
    const char *hanzi;
    const char *pinyin;
};
const Part kSurnames[] = {{"王", "wang"}, {"李", "li"},   {"张", "zhang"}, {"刘", "liu"}, {"陈", "chen"},
                          {"杨", "yang"}, {"黄", "huang"}, {"赵", "zhao"},  {"周", "zhou"}, {"吴", "wu"},
                          {"徐", "xu"},   {"孙", "sun"},   {"马", "ma"},    {"朱", "zhu"},  {"胡", "hu"},
                          {"郭", "guo"},  {"何", "he"},    {"林", "lin"},   {"高", "gao"},  {"罗", "luo"}};
const Part kGiven[] = {{"伟", "wei"},  {"芳", "fang"},  {"娜", "na"},   {"敏", "min"},  {"静", "jing"},
                       {"丽", "li"},   {"强", "qiang"}, {"磊", "lei"},  {"军", "jun"},  {"洋", "yang"},
                       {"勇", "yong"}, {"艳", "yan"},   {"杰", "jie"},  {"娟", "juan"}, {"涛", "tao"},
                       {"明", "ming"}, {"超", "chao"},  {"秀", "xiu"},  {"霞", "xia"},  {"平", "ping"},
                       {"刚", "gang"}, {"桂", "gui"},   {"英", "ying"}, {"华", "hua"},  {"玉", "yu"},
                       {"萍", "ping"}, {"红", "hong"},  {"鹏", "peng"}, {"辉", "hui"},  {"宇", "yu"}};
constexpr int kSurnameCount = int(sizeof(kSurnames) / sizeof(kSurnames[0]));
constexpr int kGivenCount = int(sizeof(kGiven) / sizeof(kGiven[0]));

// Index 0 becomes "u20100000". The member-picking benchmark builds the same ids by itself for its
// sessions, so a change of the pattern or the base has to be made there too.
QString personId(int i)
{
    return QStringLiteral("u%1").arg(20100000 + i);
}

// The first 2,000 people go to the big unit, and the others are dealt in turn over the remaining
// 399: person 2000 lands in "unit001", 2398 in "unit399" and 2399 in "unit001" again. That leaves
// 45 or 46 people in each small unit.
QString unitOf(int i)
{
    if (i < kBigUnitPeople)
        return bigUnitId();
    return QStringLiteral("unit%1").arg(1 + (i - kBigUnitPeople) % (kUnits - 1), 3, 10, QLatin1Char('0'));
}

// Makes one membership row; pk must be unique to the row, while the ID depends on the index alone.
// Person 100 takes surname 100 % 20 = 0 and given parts 100 / 7 = 14 and 100 / 13 = 7, which gives
// "王涛磊" with the pinyin "wangtaolei".
QVariantMap personRow(int i, const QString &pk, const QString &refId)
{
    const Part &s = kSurnames[i % kSurnameCount];
    const Part &g1 = kGiven[(i / 7) % kGivenCount];
    const Part &g2 = kGiven[(i / 13) % kGivenCount];
    QString qp = QString::fromLatin1(s.pinyin) + QLatin1String(g1.pinyin) + QLatin1String(g2.pinyin);
    // The cases exclude each other and the empty one comes first, so qp[0] is not touched on an
    // empty string. Person 0 meets all three tests and stays empty, person 89 starts with a
    // capital, and person 83 becomes "3liuyanqiang".
    if (i % 97 == 0)
        qp.clear(); // no pinyin: filed under "#"
    else if (i % 89 == 0)
        qp[0] = qp[0].toUpper();
    else if (i % 83 == 0)
        qp.prepend(QLatin1Char('3'));
    const QString id = personId(i);
    // The moduli overlap: 20 is also the number of surnames, so everyone with the default head
    // image is a "王" of TYPE "T". Changing one modulus or the surname list changes which
    // combinations occur.
    return {{"PK_ID", pk},
            {"ID", id},
            {"NAME", QString::fromUtf8(s.hanzi) + QString::fromUtf8(g1.hanzi) + QString::fromUtf8(g2.hanzi)},
            {"PROF_NAME", "计算机科学与技术"},
            {"CLASS_NAME", QStringLiteral("计科%1班").arg(i % 12)},
            {"NJ", QString::number(2018 + i % 6)},
            {"HEAD_IMG", i % 20 == 0 ? QStringLiteral("/head/defaultheadimg.png") : "/head/" + id + ".png"},
            {"SEX", i % 2 ? "男" : "女"},
            {"QP", qp},
            {"REF_ID", refId},
            {"TYPE", i % 5 ? "S" : "T"},
            {"DEPT", "信息学院"},
            {"OPERATE", "U"},
            {"IS_ACTIVATED", "1"},
            {"CREATE_USER", ""},
            {"ORG_TYPE", ""},
            {"HAS_CHILD", "0"},
            {"UPDATE_TIME", "20240301080000000"}};
}

// Makes a unit or group row. TYPE "O" is what the queries use to tell nodes from people, and PK_ID
// can equal ID because a node is listed once.
QVariantMap nodeRow(const QString &id, const QString &name, const QString &parent, const QString &qp,
                    const QString &orgType = QString())
{
    return {{"PK_ID", id},  {"ID", id},         {"NAME", name},         {"QP", qp},
            {"REF_ID", parent}, {"TYPE", "O"},  {"OPERATE", "U"},       {"IS_ACTIVATED", "1"},
            {"ORG_TYPE", orgType}, {"CREATE_USER", userId()}, {"HAS_CHILD", "1"},
            {"UPDATE_TIME", "20240301080000000"}};
}
} // namespace

// Index 1 is below kBigUnitPeople, which puts the user in the big unit.
QString userId()
{
    return personId(1);
}

// Has to equal the first entry of unitIds(), which formats 0 as "unit000".
QString bigUnitId()
{
    return QStringLiteral("unit000");
}

QStringList unitIds()
{
    QStringList ids;
    for (int u = 0; u < kUnits; ++u)
        ids.append(QStringLiteral("unit%1").arg(u, 3, 10, QLatin1Char('0')));
    return ids;
}

// The sizes add up to 1,520 rows, which fits the 2,000 that rows() reserves for the buckets.
QList<QPair<QString, int>> relationBuckets()
{
    return {{"Friend", 120},    {"Classmate", 45},     {"Workmate", 800},     {"Roommate", 20},
            {"Teacher", 60},    {"Instructor", 25},    {"ClassStudent", 300}, {"InstruStudent", 150}};
}

// The 20 surnames come first, then the 30 given-name parts. The 50 are distinct, and the
// benchmarks' key loops depend on that to reach 100 keys.
QStringList nameParts()
{
    QStringList parts;
    for (const Part &p : kSurnames)
        parts.append(QString::fromUtf8(p.hanzi));
    for (const Part &p : kGiven)
        parts.append(QString::fromUtf8(p.hanzi));
    return parts;
}

QVariantList rows()
{
    QVariantList rows;
    rows.reserve(kPeople + kUnits + 2000 + (kGroups + kDiscussionGroups) * (kMembersPerGroup + 1) + 10);
    rows.append(nodeRow("xyu", "星园大学", "0", "xingyuandaxue"));
    const QStringList units = unitIds();
    for (int u = 0; u < units.size(); ++u)
        rows.append(nodeRow(units[u], QStringLiteral("单位%1").arg(u), "xyu", QStringLiteral("danwei%1").arg(u)));
    for (int i = 0; i < kPeople; ++i)
        rows.append(personRow(i, unitOf(i) + "_" + personId(i), unitOf(i)));
    // The buckets take people spread over the whole directory.
    int next = 0;
    // The position runs on from one bucket to the next: "Friend" takes people 0, 7, up to 833, and
    // "Classmate" starts at 840. The last one taken is 1519 * 7 = 10633, so the index does not
    // wrap and nobody is in two buckets.
    for (const auto &[relation, size] : relationBuckets()) {
        for (int k = 0; k < size; ++k, next += 7) {
            const int i = next % kPeople;
            rows.append(personRow(i, QStringLiteral("%1_%2_%3").arg(userId(), personId(i), relation), relation));
        }
    }
    // The first 50 are groups and the next 30 discussion groups, numbered in one series, so the
    // first discussion group is "usergrp_1050".
    for (int g = 0; g < kGroups + kDiscussionGroups; ++g) {
        const bool discussion = g >= kGroups;
        const QString id = QStringLiteral("usergrp_%1").arg(1000 + g);
        rows.append(nodeRow(id, QStringLiteral("%1%2").arg(discussion ? "讨论组" : "群组").arg(g), "usergrp",
                            QStringLiteral("qunzu%1").arg(g), discussion ? QStringLiteral("Chat") : QStringLiteral("Group")));
        for (int k = 0; k < kMembersPerGroup; ++k) {
            // Members lie 17 apart, at most 408 from the first, so a group does not hold the same
            // person twice. Member 3 of group 2 is 662 + 51 = 713; high group numbers wrap round
            // to the start of the directory.
            const int i = (g * 331 + k * 17) % kPeople;
            rows.append(personRow(i, QStringLiteral("%1_%2_%3").arg(userId(), personId(i), id), id));
        }
    }
    return rows;
}

// The user's unit is set after the rows are stored, so a failed load leaves the global variable as
// it was.
bool load()
{
    if (!ContactDao::updateDBWithSQLiteStatement(rows(), true))
        return false;
    DataEngine::getInstance()->setGlobalVar(QStringLiteral("USER_ORGID"), bigUnitId());
    return true;
}
} // namespace DirectoryFixture
