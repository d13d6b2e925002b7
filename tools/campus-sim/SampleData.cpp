/*
 * Holds the simulated campus in memory: fromJson() loads it, and the other methods answer lookups
 * or change it. People are reached through two indexes into m_people, and a user's own app
 * settings lie as overlays on the shared app list. Changes to members, friends, muting and group
 * names raise m_directoryVersion, which directoryDelta() compares with the client's version before
 * it rebuilds that user's rows. Rows that leave a directory are sent with OPERATE "D". Lookups
 * return pointers into the lists, so these must not be kept across a change that adds or drops
 * entries.
 */
#include "SampleData.h"

#include <algorithm>

#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

namespace {
// A missing key reads as an empty string and a JSON number as its digits, so the loader takes
// numbers and strings alike.
QString text(const QVariantMap &map, const char *key)
{
    return map.value(QLatin1String(key)).toString();
}

// Every relation row of one kind carries the key "<user>_<other>_<relation>".
QString relationKey(const QString &userId, const QString &otherId, const QString &relation)
{
    // The three parts are filled in by one call, so a "%1" inside an id is not replaced again.
    // Users u1 and u2 as friends give "u1_u2_Friend"; for group members the group's id stands as
    // the relation.
    return QStringLiteral("%1_%2_%3").arg(userId, otherId, relation);
}
} // namespace

// Two faults refuse the whole sample: a root that is no object, and a person without id or number.
// Order matters in here: friends are checked against the index of people, and the group extras
// look up groups already loaded.
std::optional<SampleData> SampleData::fromJson(const QByteArray &json, QString *error)
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    if (!doc.isObject()) {
        if (error)
            *error = parseError.errorString();
        return std::nullopt;
    }
    const QVariantMap root = doc.object().toVariantMap();
    SampleData data;
    data.m_defaultCity = text(root, "defaultCity");
    data.m_echoAccount = text(root, "echoAccount");
    data.m_directoryTime = text(root, "directoryTime");
    // A missing or unreadable version reads as 0 and is raised to 1, so a client that reports 0
    // still counts as behind.
    data.m_directoryVersion = qMax(1, text(root, "directoryVersion").toInt());

    for (const QVariant &v : root.value(QStringLiteral("units")).toList()) {
        const QVariantMap m = v.toMap();
        // The row is filled by position, so these values must keep the order of the fields in
        // Unit. The last list starts empty.
        data.m_units.append({text(m, "id"), text(m, "name"), text(m, "parent"), text(m, "qp"),
                             m.value(QStringLiteral("members")).toStringList(), {}});
    }
    // The keys that have a field of their own in Person. They are taken out of the map below, and
    // what is left becomes the profile; a new field needs its key here, or its value would land in
    // the profile as well.
    static const QStringList personKeys = {QStringLiteral("number"), QStringLiteral("id"), QStringLiteral("name"),
                                           QStringLiteral("qp"), QStringLiteral("type"), QStringLiteral("sex"),
                                           QStringLiteral("unit"), QStringLiteral("prof"), QStringLiteral("className"),
                                           QStringLiteral("nj"), QStringLiteral("activated"), QStringLiteral("listed"),
                                           QStringLiteral("room")};
    for (const QVariant &v : root.value(QStringLiteral("people")).toList()) {
        QVariantMap m = v.toMap();
        Person p;
        p.number = text(m, "number");
        p.id = text(m, "id");
        p.name = text(m, "name");
        p.qp = text(m, "qp");
        p.type = text(m, "type");
        p.sex = text(m, "sex");
        p.unit = text(m, "unit");
        p.prof = text(m, "prof");
        p.className = text(m, "className");
        p.nj = text(m, "nj");
        p.room = text(m, "room");
        // People count as activated and listed unless the sample says otherwise.
        p.activated = m.value(QStringLiteral("activated"), true).toBool();
        p.listed = m.value(QStringLiteral("listed"), true).toBool();
        for (const QString &key : personKeys)
            m.remove(key);
        p.profile = m;
        if (p.id.isEmpty() || p.number.isEmpty()) {
            if (error)
                *error = QStringLiteral("a person without id or number");
            return std::nullopt;
        }
        // The size before the append is the position this person is about to take, so the first
        // one gets 0. Positions stay right when the list grows and moves its memory, where
        // pointers would not. With a repeated id the later person wins the index, though both stay
        // in the list.
        data.m_byNumber.insert(p.number, data.m_people.size());
        data.m_byId.insert(p.id, data.m_people.size());
        data.m_people.append(p);
    }
    for (const QVariant &v : root.value(QStringLiteral("friends")).toList()) {
        const QStringList pair = v.toStringList();
        // A pair with an unknown person or a wrong count is skipped without an error.
        if (pair.size() != 2 || !data.m_byId.contains(pair[0]) || !data.m_byId.contains(pair[1]))
            continue;
        // Each friendship is stored on both sides, which lets areFriends() look at one side alone.
        data.m_friends[pair[0]].append(pair[1]);
        data.m_friends[pair[1]].append(pair[0]);
    }
    // The echo account is everybody's friend, so that anyone finds it under the friends.
    if (data.m_byId.contains(data.m_echoAccount)) {
        for (const Person &p : std::as_const(data.m_people)) {
            // The echo account itself is passed over, and so are people whose friendship with it
            // is in the sample already, which would otherwise be listed twice.
            if (p.id == data.m_echoAccount || data.m_friends.value(p.id).contains(data.m_echoAccount))
                continue;
            data.m_friends[p.id].append(data.m_echoAccount);
            data.m_friends[data.m_echoAccount].append(p.id);
        }
    }
    for (const QVariant &v : root.value(QStringLiteral("classes")).toList()) {
        const QVariantMap m = v.toMap();
        // For a class that appears twice the later teachers replace the earlier ones, while the
        // instructors below add up.
        data.m_classTeachers.insert(text(m, "name"), m.value(QStringLiteral("teachers")).toStringList());
        if (!text(m, "instructor").isEmpty())
            data.m_classInstructors[text(m, "name")].append(text(m, "instructor"));
    }
    for (const QVariant &v : root.value(QStringLiteral("relations")).toList()) {
        const QVariantMap m = v.toMap();
        data.m_relations[text(m, "user")].append({text(m, "relation"), m.value(QStringLiteral("members")).toStringList()});
    }
    for (const QVariant &v : root.value(QStringLiteral("groups")).toList()) {
        const QVariantMap m = v.toMap();
        const QString kind = text(m, "kind");
        QString type = text(m, "groupType");
        // Without a type in the sample, "Chat" gives "3" and other kinds give "1"; addGroup()
        // follows the same rule.
        if (type.isEmpty())
            type = kind == QLatin1String("Chat") ? QStringLiteral("3") : QStringLiteral("1");
        data.m_groups.append({text(m, "id"), text(m, "name"), text(m, "qp"), kind, text(m, "creator"),
                              m.value(QStringLiteral("members")).toStringList(), type});
    }
    // This has to come after the loop above, because it finds the groups by their ids.
    readGroupExtras(root, data);
    data.m_apps = root.value(QStringLiteral("apps")).toList();
    data.m_dict = root.value(QStringLiteral("dict")).toList();
    data.m_news = root.value(QStringLiteral("news")).toList();
    data.m_reports = root.value(QStringLiteral("reports")).toList();
    const QVariantMap keywords = root.value(QStringLiteral("keywords")).toMap();
    data.m_keywordVersion = text(keywords, "version");
    // The default makes a missing list an empty one instead of an invalid value.
    data.m_keywordList = keywords.value(QStringLiteral("list"), QVariantList());
    data.m_weather = root.value(QStringLiteral("weather")).toMap();
    data.m_menus = root.value(QStringLiteral("menus")).toMap();
    data.m_eventReplies = root.value(QStringLiteral("eventReplies")).toMap();
    // Just the inner "content" of each entry is kept; massMessagesOf() reads the sender and the
    // time from it.
    for (const QVariant &v : root.value(QStringLiteral("massHistory")).toList())
        data.m_massHistory.append(v.toMap().value(QStringLiteral("content")).toMap());
    for (const QVariant &v : root.value(QStringLiteral("signInPushes")).toList()) {
        const QVariantMap m = v.toMap();
        data.m_signInPushes.append({text(m, "to"), m.value(QStringLiteral("content")).toMap()});
    }
    for (const QVariant &v : root.value(QStringLiteral("conversations")).toList()) {
        const QVariantMap m = v.toMap();
        const QStringList between = m.value(QStringLiteral("between")).toStringList();
        // A conversation needs exactly two sides; others are skipped.
        if (between.size() != 2)
            continue;
        // A missing or unreadable step reads as 0 and is raised to one minute.
        data.m_conversations.append({between[0], between[1], m.value(QStringLiteral("count")).toInt(), text(m, "start"),
                                     qMax(1, m.value(QStringLiteral("stepMinutes")).toInt()),
                                     m.value(QStringLiteral("lines")).toStringList(),
                                     m.value(QStringLiteral("pushLatest")).toBool()});
    }
    for (const QVariant &v : root.value(QStringLiteral("pendingRequests")).toList()) {
        const QVariantMap m = v.toMap();
        data.m_pendingRequests.append({text(m, "kind"), text(m, "from"), text(m, "to"), text(m, "group"), text(m, "note")});
    }
    return data;
}

// Returns null for an unknown number. The pointer leads into m_people and holds until that list
// next changes size.
const SampleData::Person *SampleData::personByNumber(const QString &number) const
{
    const auto it = m_byNumber.constFind(number);
    return it == m_byNumber.cend() ? nullptr : &m_people[it.value()];
}

const SampleData::Person *SampleData::personById(const QString &id) const
{
    const auto it = m_byId.constFind(id);
    return it == m_byId.cend() ? nullptr : &m_people[it.value()];
}

// Searches the current groups; one that dropGroup() has moved away is no longer found here.
const SampleData::Group *SampleData::groupById(const QString &id) const
{
    for (const Group &g : m_groups)
        if (g.id == id)
            return &g;
    return nullptr;
}

const SampleData::Unit *SampleData::unitById(const QString &id) const
{
    for (const Unit &u : m_units)
        if (u.id == id)
            return &u;
    return nullptr;
}

// The unit's own listed people come first, then the extra members who exist and are not in the
// result yet. A person who is not listed can still get in as an extra member.
QStringList SampleData::unitPeople(const Unit &unit) const
{
    QStringList ids;
    for (const Person &p : m_people)
        if (p.listed && p.unit == unit.id)
            ids.append(p.id);
    for (const QString &id : unit.members)
        if (personById(id) && !ids.contains(id))
            ids.append(id);
    return ids;
}

// The shared record as loaded, or an empty map for an unknown id. A user's own state is added in
// appsFor().
QVariantMap SampleData::appById(const QString &appId) const
{
    for (const QVariant &v : m_apps)
        if (text(v.toMap(), "appId") == appId)
            return v.toMap();
    return {};
}

// Builds the user's view of the apps by laying three overlays on each shared record:
// subscriptions, then states, then home places. The later one wins, so a subscribed app whose
// state says "0" is shown as not followed.
QVariantList SampleData::appsFor(const QString &userId) const
{
    const QStringList subscribed = m_subscribed.value(userId);
    const QHash<QString, QVariantMap> places = m_homeApps.value(userId);
    const QHash<QString, QVariantMap> states = m_appStates.value(userId);
    // A user without settings of their own gets the shared list unchanged.
    if (subscribed.isEmpty() && places.isEmpty() && states.isEmpty())
        return m_apps;
    QVariantList apps;
    apps.reserve(m_apps.size());
    for (const QVariant &v : m_apps) {
        QVariantMap app = v.toMap();
        if (subscribed.contains(text(app, "appId")))
            app.insert(QStringLiteral("subscribeStatus"), QStringLiteral("1"));
        const QVariantMap state = states.value(text(app, "appId"));
        for (auto it = state.cbegin(); it != state.cend(); ++it)
            app.insert(it.key(), it.value());
        const QVariantMap place = places.value(text(app, "appId"));
        for (auto it = place.cbegin(); it != place.cend(); ++it)
            app.insert(it.key(), it.value());
        apps.append(app);
    }
    return apps;
}

QString SampleData::addGroup(const QString &name, const QString &qp, const QString &kind, const QString &creator,
                             const QStringList &members)
{
    QString id;
    // Ids present in the sample are stepped over: when the counter comes to 4 and "usergrp_4"
    // exists, the new group becomes "usergrp_5".
    do
        id = QStringLiteral("usergrp_%1").arg(++m_groupSeq);
    while (groupById(id));
    m_groups.append({id, name, qp, kind, creator, members,
                     kind == QLatin1String("Chat") ? QStringLiteral("3") : QStringLiteral("1")});
    // A new group adds rows to its members' directories, so clients have to fetch again.
    ++m_directoryVersion;
    return id;
}

bool SampleData::isGroupLabelId(const QString &dictdataId) const
{
    // The labels a group can carry are the dictionary entries of type "8"; setGroupTags() reads
    // the same ones.
    for (const QVariant &entry : dictOfType(QStringLiteral("8")))
        if (entry.toMap().value(QStringLiteral("dictdataId")).toString() == dictdataId)
            return true;
    return false;
}

// Replaces the group's tags with the display values of the labels, in the order of the ids given.
// An id without an entry is left out. Directory rows hold no tags, so the version stays as it is.
void SampleData::setGroupTags(const QString &groupId, const QStringList &labelIds)
{
    QStringList names;
    for (const QString &id : labelIds)
        for (const QVariant &entry : dictOfType(QStringLiteral("8")))
            if (entry.toMap().value(QStringLiteral("dictdataId")).toString() == id)
                names.append(entry.toMap().value(QStringLiteral("dictdataValue")).toString());
    for (Group &g : m_groups)
        if (g.id == groupId)
            g.tags = names;
}

QStringList SampleData::groupTags(const QString &groupId) const
{
    const Group *group = groupById(groupId);
    // An unknown group is answered like one without tags.
    return group ? group->tags : QStringList();
}

// Returns the people really added, leaving out unknown ids and those who were members before, so
// the caller can tell who is new.
QStringList SampleData::addGroupMembers(const QString &groupId, const QStringList &userIds)
{
    QStringList added;
    for (Group &g : m_groups) {
        if (g.id != groupId)
            continue;
        for (const QString &id : userIds) {
            if (personById(id) && !g.members.contains(id)) {
                g.members.append(id);
                // Someone who comes back must leave the former members; otherwise directoryRows()
                // would send a live row and a "D" row under the same key.
                g.formerMembers.removeAll(id);
                added.append(id);
            }
        }
    }
    // The version rises once per call, however many were added, and not at all when nobody was.
    if (!added.isEmpty())
        ++m_directoryVersion;
    return added;
}

bool SampleData::addFriends(const QString &userId, const QString &otherId)
{
    // Looking at one side is enough to find an existing friendship, as both sides are written
    // together below.
    if (userId == otherId || !personById(userId) || !personById(otherId) || m_friends.value(userId).contains(otherId))
        return false;
    m_friends[userId].append(otherId);
    m_friends[otherId].append(userId);
    ++m_directoryVersion;
    return true;
}

// Returns false both for an unknown app and for one the user follows already. Unlike
// setFollowing(), it leaves the receive flag alone.
bool SampleData::subscribeApp(const QString &userId, const QString &appId)
{
    const QVariantMap app = appById(appId);
    if (app.isEmpty() || isFollowing(userId, appId))
        return false;
    // The app can still be in this list after an unfollow, because setFollowing() changes just the
    // state; the test keeps it from being added twice.
    if (!m_subscribed.value(userId).contains(appId))
        m_subscribed[userId].append(appId);
    // A user who had unfollowed it follows it again.
    m_appStates[userId][appId].insert(QStringLiteral("subscribeStatus"), QStringLiteral("1"));
    return true;
}

bool SampleData::isFollowing(const QString &userId, const QString &appId) const
{
    // The question goes through appsFor() so that the sample's default and the user's own changes
    // both count.
    for (const QVariant &v : appsFor(userId))
        if (text(v.toMap(), "appId") == appId)
            return text(v.toMap(), "subscribeStatus") == QLatin1String("1");
    return false;
}

bool SampleData::setFollowing(const QString &userId, const QString &appId, bool follow)
{
    if (appById(appId).isEmpty())
        return false;
    // The entry is created when the user has none yet. The reference stays valid below because the
    // home places live in another map.
    QVariantMap &state = m_appStates[userId][appId];
    state.insert(QStringLiteral("subscribeStatus"), follow ? QStringLiteral("1") : QStringLiteral("0"));
    if (follow) {
        // A new follow starts with receiving on, whatever was set before.
        state.insert(QStringLiteral("isReceive"), QStringLiteral("1"));
    } else {
        // An app no longer followed is no home app either.
        m_homeApps[userId].insert(appId, {{QStringLiteral("isHome"), QStringLiteral("0")},
                                          {QStringLiteral("userSort"), QStringLiteral("0")}});
    }
    return true;
}

// Restricts an app whose debugMode is "1" to the numbers in its debugUser list. These are split at
// commas and compared whole: "1001,1002" admits 1002 but not 100. An unknown app has no debugMode
// and passes, so callers check that it exists.
bool SampleData::mayFollow(const Person &person, const QString &appId) const
{
    const QVariantMap app = appById(appId);
    if (text(app, "debugMode") != QLatin1String("1"))
        return true;
    return text(app, "debugUser").split(QLatin1Char(',')).contains(person.number);
}

bool SampleData::setReceiving(const QString &userId, const QString &appId, bool receive)
{
    if (appById(appId).isEmpty())
        return false;
    // Receiving is kept apart from following; changing it leaves the follow state as it is.
    m_appStates[userId][appId].insert(QStringLiteral("isReceive"), receive ? QStringLiteral("1") : QStringLiteral("0"));
    return true;
}

// Only an explicit "0" silences a sender. A sender that is no app, or an app without the flag,
// gets through.
bool SampleData::receivesMassFrom(const QString &userId, const QString &senderId) const
{
    if (appById(senderId).isEmpty())
        return true;
    for (const QVariant &v : appsFor(userId))
        if (text(v.toMap(), "appId") == senderId)
            return text(v.toMap(), "isReceive") != QLatin1String("0");
    return true;
}

// An app's past messages come from two places: the loaded history and the sign-in pushes addressed
// to everyone with "*". Pushes to a single user are left out.
QList<QVariantMap> SampleData::massMessagesOf(const QString &appId) const
{
    QList<QVariantMap> out;
    for (const QVariantMap &content : m_massHistory)
        if (text(content, "senderId") == appId)
            out.append(content);
    for (const SignInPush &push : m_signInPushes)
        if (push.to == QLatin1String("*") && text(push.content, "senderId") == appId)
            out.append(push.content);
    // Times are compared as text, which is right as long as they share one fixed-width form:
    // "9:00" would sort after "10:00". The stable sort keeps messages of equal time in the order
    // they were collected.
    std::stable_sort(out.begin(), out.end(), [](const QVariantMap &a, const QVariantMap &b) {
        return text(a, "sendTime") < text(b, "sendTime");
    });
    return out;
}

QVariantList SampleData::dictOfType(const QString &type) const
{
    QVariantList out;
    for (const QVariant &entry : m_dict)
        if (entry.toMap().value(QStringLiteral("dicttypeId")).toString() == type)
            out.append(entry);
    return out;
}

// Works in two passes: the entries are checked and gathered first, and stored after the last one
// has passed, so a refusal leaves the user's places untouched. `error` is written without a test
// and must not be null.
bool SampleData::setHomeApps(const QString &userId, const QVariantList &apps, QString *error)
{
    QSet<QString> known;
    for (const QVariant &v : std::as_const(m_apps))
        known.insert(text(v.toMap(), "appId"));
    QHash<QString, QVariantMap> changes;
    for (const QVariant &v : apps) {
        const QVariantMap entry = v.toMap();
        const QString appId = text(entry, "appId");
        const QString isHome = text(entry, "isHome");
        if (v.typeId() != QMetaType::QVariantMap || !known.contains(appId)) {
            *error = QStringLiteral("应用不存在");
            return false;
        }
        if (isHome != QLatin1String("1") && isHome != QLatin1String("0")) {
            *error = QStringLiteral("首页标记不正确");
            return false;
        }
        // The client's "sort" is stored as "userSort", the key under which appsFor() shows it, and
        // its value is not checked. When an app is named twice, the last entry counts.
        changes.insert(appId, {{QStringLiteral("isHome"), isHome}, {QStringLiteral("userSort"), text(entry, "sort")}});
    }
    QHash<QString, QVariantMap> &own = m_homeApps[userId];
    // The changes are merged, not swapped in: apps that the list does not name keep their earlier
    // place.
    for (auto it = changes.cbegin(); it != changes.cend(); ++it)
        own.insert(it.key(), it.value());
    return true;
}

// A city without weather gets the default city's; when that has none either, the result is an
// empty map.
QVariantMap SampleData::weather(const QString &city) const
{
    const QVariant own = m_weather.value(city);
    return own.isValid() ? own.toMap() : m_weather.value(m_defaultCity).toMap();
}

QString SampleData::headImageOf(const Person &person) const
{
    // An image chosen in the profile comes before the two fallbacks, also for a person who is not
    // activated.
    const QString own = person.profile.value(QStringLiteral("headImg")).toString();
    if (!own.isEmpty())
        return own;
    // A person who never activated the account keeps the default head image.
    return person.activated ? headImagePath(person.id) : QStringLiteral("/head/defaultheadimg.png");
}

// Changes the name or puts texts into the profile. Other fields of Person cannot be reached here:
// a change called "type" lands in the profile and leaves person.type as it was.
bool SampleData::updateProfile(const QString &userId, const QVariantMap &changes)
{
    const auto it = m_byId.constFind(userId);
    if (it == m_byId.cend())
        return false;
    Person &person = m_people[it.value()];
    for (auto change = changes.cbegin(); change != changes.cend(); ++change) {
        if (change.key() == QLatin1String("userName"))
            person.name = change.value().toString();
        else
            person.profile.insert(change.key(), change.value().toString());
    }
    return true;
}

QVariantMap SampleData::userRecord(const Person &person) const
{
    QVariantMap user;
    user.insert(QStringLiteral("userId"), person.id);
    user.insert(QStringLiteral("userName"), person.name);
    user.insert(QStringLiteral("type"), person.type);
    user.insert(QStringLiteral("sex"), person.sex);
    // For an unknown unit the "dept" key is left out, whereas personRecord() sends it empty.
    for (const Unit &u : m_units)
        if (u.id == person.unit)
            user.insert(QStringLiteral("dept"), u.name);
    user.insert(QStringLiteral("profName"), person.prof);
    user.insert(QStringLiteral("className"), person.className);
    user.insert(QStringLiteral("nj"), person.nj);
    user.insert(QStringLiteral("headImg"), headImageOf(person));
    user.insert(QStringLiteral("qp"), person.qp);
    user.insert(QStringLiteral("friendRange"), person.profile.value(QStringLiteral("friendRange"), QStringLiteral("1")).toString());
    user.insert(QStringLiteral("create_user"), QString());
    user.insert(QStringLiteral("org_type"), QString());
    user.insert(QStringLiteral("has_child"), QStringLiteral("0"));
    return user;
}

// Matches the whole number or a part of the name, in the order of the list, and stops at `limit`.
QList<const SampleData::Person *> SampleData::findPeople(const QString &keyword, int limit) const
{
    QList<const Person *> found;
    // A blank keyword finds nobody; without this test an empty one would match everyone, since
    // each name contains the empty string.
    if (keyword.trimmed().isEmpty())
        return found;
    for (const Person &p : m_people) {
        if (found.size() >= limit)
            break;
        if (p.number == keyword || p.name.contains(keyword))
            found.append(&p);
    }
    return found;
}

// Unlike findPeople(), an empty name is allowed and finds all groups of the given types.
QList<const SampleData::Group *> SampleData::searchGroups(const QStringList &types, const QString &name) const
{
    QList<const Group *> found;
    for (const Group &g : m_groups)
        if (types.contains(g.type) && g.name.contains(name))
            found.append(&g);
    return found;
}

QString SampleData::unitName(const QString &unitId) const
{
    for (const Unit &u : m_units)
        if (u.id == unitId)
            return u.name;
    return QString();
}

QVariantMap SampleData::personRecord(const Person &person) const
{
    QVariantMap record;
    record.insert(QStringLiteral("userId"), person.id);
    record.insert(QStringLiteral("userName"), person.name);
    record.insert(QStringLiteral("type"), person.type);
    record.insert(QStringLiteral("sex"), person.sex);
    record.insert(QStringLiteral("dept"), unitName(person.unit));
    // Staff have no major or class: the keys are left out, as the server does.
    if (!person.prof.isEmpty())
        record.insert(QStringLiteral("profName"), person.prof);
    if (!person.className.isEmpty())
        record.insert(QStringLiteral("className"), person.className);
    record.insert(QStringLiteral("headImg"), headImageOf(person));
    record.insert(QStringLiteral("friendRange"),
                  person.profile.value(QStringLiteral("friendRange"), QStringLiteral("1")).toString());
    return record;
}

QVariantMap SampleData::groupRecord(const Group &group) const
{
    // The member count is sent as text, like the other values.
    return QVariantMap{{QStringLiteral("groupId"), group.id},
                       {QStringLiteral("groupName"), group.name},
                       {QStringLiteral("headImg"), groupHeadImageOf(group)},
                       {QStringLiteral("groupType"), group.type},
                       {QStringLiteral("createUser"), group.creator},
                       {QStringLiteral("memberCount"), QString::number(group.members.size())}};
}

QStringList SampleData::friendsOf(const QString &userId) const
{
    return m_friends.value(userId);
}

// Gives a person's full account data, with the password handed in by the caller. "userId" is the
// internal id and "realUserId" the number, so the two must not be mixed up.
QVariantMap SampleData::userInfo(const Person &person, const QString &signInPassword) const
{
    QVariantMap info;
    static const char *profileKeys[] = {"friendRange", "fixedTel", "phone", "email", "address", "nickName",
                                        "qq", "prov", "city", "userTags", "workStatus", "linkInfoState"};
    // Each profile key is sent even when the person has no value for it; it is then an empty
    // string.
    for (const char *key : profileKeys)
        info.insert(QLatin1String(key), person.profile.value(QLatin1String(key), QString()).toString());
    // A person who never chose a friend range has the sample's default; a chosen empty
    // range (nobody may add) stays empty.
    if (!person.profile.contains(QStringLiteral("friendRange")))
        info.insert(QStringLiteral("friendRange"), QStringLiteral("1"));
    info.insert(QStringLiteral("refId"), person.unit);
    info.insert(QStringLiteral("userId"), person.id);
    info.insert(QStringLiteral("pwd"), signInPassword);
    info.insert(QStringLiteral("userName"), person.name);
    info.insert(QStringLiteral("type"), person.type);
    info.insert(QStringLiteral("sex"), person.sex);
    for (const Unit &u : m_units)
        if (u.id == person.unit)
            info.insert(QStringLiteral("dept"), u.name);
    info.insert(QStringLiteral("profName"), person.prof);
    info.insert(QStringLiteral("className"), person.className);
    info.insert(QStringLiteral("headImg"), headImageOf(person));
    info.insert(QStringLiteral("realUserId"), person.number);
    return info;
}

// One person under one parent. The same person can appear in many rows, so the caller gives a key
// that is unique to the pairing, and `refId` names the parent. OPERATE is set to "U" here, and
// callers that withdraw a row change it to "D" afterwards.
QVariantMap SampleData::personRow(const Person &person, const QString &pkId, const QString &refId) const
{
    QVariantMap row;
    row.insert(QStringLiteral("PK_ID"), pkId);
    row.insert(QStringLiteral("ID"), person.id);
    row.insert(QStringLiteral("NAME"), person.name);
    row.insert(QStringLiteral("PROF_NAME"), person.prof);
    row.insert(QStringLiteral("CLASS_NAME"), person.className);
    row.insert(QStringLiteral("NJ"), person.nj);
    row.insert(QStringLiteral("HEAD_IMG"), headImageOf(person));
    row.insert(QStringLiteral("SEX"), person.sex);
    row.insert(QStringLiteral("QP"), person.qp);
    row.insert(QStringLiteral("REF_ID"), refId);
    row.insert(QStringLiteral("TYPE"), person.type);
    // The department is the person's own unit, even when the row stands under a friend list, a
    // group or another unit.
    for (const Unit &u : m_units)
        if (u.id == person.unit)
            row.insert(QStringLiteral("DEPT"), u.name);
    row.insert(QStringLiteral("OPERATE"), QStringLiteral("U"));
    row.insert(QStringLiteral("IS_ACTIVATED"), person.activated ? QStringLiteral("1") : QStringLiteral("0"));
    row.insert(QStringLiteral("CREATE_USER"), QString());
    row.insert(QStringLiteral("ORG_TYPE"), QString());
    row.insert(QStringLiteral("HAS_CHILD"), QStringLiteral("0"));
    row.insert(QStringLiteral("UPDATE_TIME"), m_directoryTime);
    row.insert(QStringLiteral("number"), person.number);
    return row;
}

// Builds the whole directory as one user sees it: the units and listed people that everyone gets,
// then this user's relations, then the groups. Withdrawn groups are included as "D" rows, so a
// client that still holds them can remove them.
QVariantList SampleData::directoryRows(const QString &userId) const
{
    QVariantList rows;
    for (const Unit &u : m_units) {
        QVariantMap row;
        row.insert(QStringLiteral("PK_ID"), u.id);
        row.insert(QStringLiteral("ID"), u.id);
        row.insert(QStringLiteral("NAME"), u.name);
        row.insert(QStringLiteral("QP"), u.qp);
        row.insert(QStringLiteral("REF_ID"), u.parent);
        row.insert(QStringLiteral("TYPE"), QStringLiteral("O"));
        row.insert(QStringLiteral("OPERATE"), QStringLiteral("U"));
        // Muting is per user, so the same unit can carry "0" for one person and "1" for another.
        row.insert(QStringLiteral("IS_ACTIVATED"), u.muted.contains(userId) ? QStringLiteral("0") : QStringLiteral("1"));
        row.insert(QStringLiteral("HAS_CHILD"), QStringLiteral("1"));
        row.insert(QStringLiteral("UPDATE_TIME"), m_directoryTime);
        rows.append(row);
    }
    for (const Person &p : m_people)
        if (p.listed)
            rows.append(personRow(p, QStringLiteral("%1_%2").arg(p.unit, p.id), p.unit));
    // People placed in further units get one more row for each; the unit's id in the key keeps
    // these rows apart.
    for (const Unit &u : m_units)
        for (const QString &memberId : u.members)
            if (const Person *p = personById(memberId))
                rows.append(personRow(*p, QStringLiteral("%1_%2").arg(u.id, p->id), u.id));

    // For an unknown user the answer ends with the common part.
    const Person *me = personById(userId);
    if (!me)
        return rows;
    for (const QString &friendId : friendsOf(userId))
        if (const Person *f = personById(friendId))
            rows.append(personRow(*f, relationKey(userId, friendId, QStringLiteral("Friend")), QStringLiteral("Friend")));
    // People without a class have to be kept out, or the empty class name would make all of them
    // classmates of one another.
    if (!me->className.isEmpty()) {
        for (const Person &p : m_people)
            if (p.className == me->className && p.id != userId && p.type == QLatin1String("S"))
                rows.append(personRow(p, relationKey(userId, p.id, QStringLiteral("Classmate")),
                                      QStringLiteral("Classmate")));
        for (const QString &teacherId : m_classTeachers.value(me->className))
            if (const Person *t = personById(teacherId))
                rows.append(personRow(*t, relationKey(userId, teacherId, QStringLiteral("Teacher")),
                                      QStringLiteral("Teacher")));
    }
    // The other direction of the teacher relation: it goes through the classes this user teaches
    // and adds the people in them.
    for (auto it = m_classTeachers.cbegin(); it != m_classTeachers.cend(); ++it) {
        if (!it.value().contains(userId))
            continue;
        for (const Person &p : m_people)
            if (p.className == it.key())
                rows.append(personRow(p, relationKey(userId, p.id, QStringLiteral("ClassStudent")),
                                      QStringLiteral("ClassStudent")));
    }
    // The relation's name goes into both the key and REF_ID, so the row hangs under that relation:
    // u1 and u2 give the key "u1_u2_Workmate" under "Workmate".
    const auto relate = [&](const Person &other, const char *relation) {
        rows.append(personRow(other, relationKey(userId, other.id, QLatin1String(relation)), QLatin1String(relation)));
    };
    // A class's counsellor, and a counsellor's students.
    if (!me->className.isEmpty())
        for (const QString &instructorId : m_classInstructors.value(me->className))
            if (const Person *c = personById(instructorId))
                relate(*c, "Instructor");
    for (auto it = m_classInstructors.cbegin(); it != m_classInstructors.cend(); ++it) {
        if (!it.value().contains(userId))
            continue;
        for (const Person &p : m_people)
            if (p.className == it.key() && p.type == QLatin1String("S"))
                relate(p, "InstruStudent");
    }
    // Staff of one unit are colleagues; students of one room are room-mates.
    for (const Person &p : m_people) {
        // The user would otherwise match their own unit and room.
        if (p.id == userId)
            continue;
        // The echo account is kept out of the colleagues; loading the sample already puts it among
        // the friends. The two tests do not exclude each other, so one person can be both
        // colleague and room-mate.
        if (me->type == QLatin1String("T") && p.type == QLatin1String("T") && p.unit == me->unit
            && p.id != m_echoAccount)
            relate(p, "Workmate");
        if (!me->room.isEmpty() && p.room == me->room)
            relate(p, "Roommate");
    }
    // Relations written out in the sample are added to those derived above, under whatever name
    // the sample gives them.
    for (const auto &[relation, members] : m_relations.value(userId))
        for (const QString &memberId : members)
            if (const Person *p = personById(memberId))
                rows.append(personRow(*p, relationKey(userId, memberId, relation), relation));
    for (const Group &g : m_groups) {
        // A group is shown to its members. Someone who has left gets it once more as withdrawn
        // rows, and others get nothing.
        if (!g.members.contains(userId)) {
            if (g.formerMembers.contains(userId))
                appendWithdrawnGroup(rows, g, userId);
            continue;
        }
        QVariantMap row;
        row.insert(QStringLiteral("PK_ID"), g.id);
        row.insert(QStringLiteral("ID"), g.id);
        row.insert(QStringLiteral("NAME"), g.name);
        row.insert(QStringLiteral("QP"), g.qp);
        row.insert(QStringLiteral("HEAD_IMG"), groupHeadImageOf(g));
        row.insert(QStringLiteral("REF_ID"), QStringLiteral("usergrp"));
        row.insert(QStringLiteral("TYPE"), QStringLiteral("O"));
        row.insert(QStringLiteral("OPERATE"), QStringLiteral("U"));
        // "0": the member silenced the group's messages.
        row.insert(QStringLiteral("IS_ACTIVATED"), g.muted.contains(userId) ? QStringLiteral("0") : QStringLiteral("1"));
        row.insert(QStringLiteral("CREATE_USER"), g.creator);
        row.insert(QStringLiteral("ORG_TYPE"), g.kind);
        // For a group this is "1" for its creator and "0" for other members, while unit rows
        // always carry "1".
        row.insert(QStringLiteral("HAS_CHILD"), g.creator == userId ? QStringLiteral("1") : QStringLiteral("0"));
        row.insert(QStringLiteral("UPDATE_TIME"), m_directoryTime);
        rows.append(row);
        for (const QString &memberId : g.members)
            if (const Person *m = personById(memberId))
                rows.append(personRow(*m, relationKey(userId, memberId, g.id), g.id));
        // The remaining members are told who left: the row has the same key as the live one had,
        // but with "D".
        for (const QString &formerId : g.formerMembers) {
            if (const Person *m = personById(formerId)) {
                QVariantMap gone = personRow(*m, relationKey(userId, formerId, g.id), g.id);
                gone.insert(QStringLiteral("OPERATE"), QStringLiteral("D"));
                rows.append(gone);
            }
        }
    }
    // Dropped groups are kept for this purpose, and both last members and earlier leavers get the
    // withdrawal.
    for (const Group &g : m_droppedGroups)
        if (g.members.contains(userId) || g.formerMembers.contains(userId))
            appendWithdrawnGroup(rows, g, userId);
    return rows;
}

// ---- changes of user-made groups ----

QString SampleData::groupHeadImageOf(const Group &group)
{
    // A group without a picture of its own falls back to the path made from its id.
    return group.headImg.isEmpty() ? headImagePath(group.id) : group.headImg;
}

bool SampleData::renameGroup(const QString &groupId, const QString &name)
{
    for (Group &g : m_groups) {
        if (g.id != groupId)
            continue;
        g.name = name;
        // The version rises even when the new name equals the old one.
        ++m_directoryVersion;
        return true;
    }
    return false;
}

bool SampleData::setGroupHeadImage(const QString &groupId, const QString &path)
{
    for (Group &g : m_groups) {
        if (g.id != groupId)
            continue;
        g.headImg = path;
        ++m_directoryVersion;
        return true;
    }
    return false;
}

bool SampleData::setGroupMuted(const QString &groupId, const QString &userId, bool muted)
{
    for (Group &g : m_groups) {
        // A group can be muted only by someone who is in it; others get false.
        if (g.id != groupId || !g.members.contains(userId))
            continue;
        // Removing first keeps the user in the list at most once, however often muting is switched
        // on.
        g.muted.removeAll(userId);
        if (muted)
            g.muted.append(userId);
        // The member's row of the group carries the flag: the directory has changed.
        ++m_directoryVersion;
        return true;
    }
    return false;
}

bool SampleData::setUnitMuted(const QString &unitId, const QString &userId, bool muted)
{
    for (Unit &u : m_units) {
        // Membership is not asked for, unlike with groups, because the unit rows go to everyone.
        // It is enough that the person exists.
        if (u.id != unitId || !personById(userId))
            continue;
        u.muted.removeAll(userId);
        if (muted)
            u.muted.append(userId);
        ++m_directoryVersion;
        return true;
    }
    return false;
}

bool SampleData::dropGroup(const QString &groupId)
{
    for (qsizetype i = 0; i < m_groups.size(); ++i) {
        if (m_groups.at(i).id != groupId)
            continue;
        // The group is moved, not erased, since its member lists are still needed to tell those
        // people that it is gone. Taking it out during the loop does no harm, as the method
        // returns at once.
        m_droppedGroups.append(m_groups.takeAt(i));
        ++m_directoryVersion;
        return true;
    }
    return false;
}

// Moves the user from the members to the former members, which is what makes directoryRows() send
// the withdrawal to both sides.
bool SampleData::leaveGroup(const QString &groupId, const QString &userId)
{
    for (Group &g : m_groups) {
        if (g.id != groupId || !g.members.contains(userId))
            continue;
        g.members.removeAll(userId);
        // The mute flag goes with the membership, so someone added again starts unmuted.
        g.muted.removeAll(userId);
        if (!g.formerMembers.contains(userId))
            g.formerMembers.append(userId);
        ++m_directoryVersion;
        return true;
    }
    return false;
}

// Adds the group's row and its people's rows, all with "D". The keys are built as for the live
// rows, so they match what the client stored earlier.
void SampleData::appendWithdrawnGroup(QVariantList &rows, const Group &group, const QString &userId) const
{
    QVariantMap row;
    row.insert(QStringLiteral("PK_ID"), group.id);
    row.insert(QStringLiteral("ID"), group.id);
    row.insert(QStringLiteral("NAME"), group.name);
    row.insert(QStringLiteral("QP"), group.qp);
    row.insert(QStringLiteral("HEAD_IMG"), groupHeadImageOf(group));
    row.insert(QStringLiteral("REF_ID"), QStringLiteral("usergrp"));
    row.insert(QStringLiteral("TYPE"), QStringLiteral("O"));
    row.insert(QStringLiteral("OPERATE"), QStringLiteral("D"));
    row.insert(QStringLiteral("CREATE_USER"), group.creator);
    row.insert(QStringLiteral("ORG_TYPE"), group.kind);
    row.insert(QStringLiteral("UPDATE_TIME"), m_directoryTime);
    rows.append(row);
    // Both lists are needed: a user who has left stands among the former members, while the others
    // may still be members. Adding and leaving move a person between the lists, so nobody is sent
    // twice.
    for (const QStringList &ids : {group.members, group.formerMembers}) {
        for (const QString &memberId : ids) {
            if (const Person *m = personById(memberId)) {
                QVariantMap gone = personRow(*m, relationKey(userId, memberId, group.id), group.id);
                gone.insert(QStringLiteral("OPERATE"), QStringLiteral("D"));
                rows.append(gone);
            }
        }
    }
}

QVariantMap SampleData::directoryDelta(const QString &userId, const QString &sinceVersion) const
{
    // A client that already holds the current version gets no rows; any other
    // version (none, "0", emptied by a rebuild, unknown) gets the whole directory.
    bool ok = false;
    const int since = sinceVersion.toInt(&ok);
    QVariantMap delta;
    delta.insert(QStringLiteral("version"), directoryVersion());
    // With the current version at 7, a client that sends "7" or "9" gets an empty list, while "5"
    // or an empty text goes on to the full directory.
    if (ok && since >= m_directoryVersion) {
        delta.insert(QStringLiteral("updates"), QVariantList());
        return delta;
    }
    QVariantList rows = directoryRows(userId);
    // A client that holds an older version also learns what left its directory since.
    if (ok && since > 0) {
        // The keys now in the directory. When two people end a friendship and make it again, the
        // old removal must be held back, or its "D" row would take away the live row of the same
        // key.
        QSet<QString> live;
        for (const QVariant &row : std::as_const(rows))
            live.insert(text(row.toMap(), "PK_ID"));
        // A removal made at version 6 is sent to a client at 5 but not to one at 6, which already
        // has it. Each removal belongs to one user's directory.
        for (const RemovedRow &removed : m_removedRows)
            if (removed.version > since && removed.userId == userId && !live.contains(text(removed.row, "PK_ID")))
                rows.append(removed.row);
    }
    delta.insert(QStringLiteral("updates"), rows);
    return delta;
}

// ---- Group information and invitations ------------------------------------------------

void SampleData::readGroupExtras(const QVariantMap &root, SampleData &data)
{
    // A second pass over the same "groups" array, which fills in tags and admins on the groups
    // loaded before, matched by id.
    for (const QVariant &v : root.value(QStringLiteral("groups")).toList()) {
        const QVariantMap m = v.toMap();
        for (Group &g : data.m_groups) {
            if (g.id != text(m, "id"))
                continue;
            g.tags = m.value(QStringLiteral("tags")).toStringList();
            g.admins = m.value(QStringLiteral("admins")).toStringList();
        }
    }
    for (const QVariant &v : root.value(QStringLiteral("groupInvitations")).toList()) {
        const QVariantMap m = v.toMap();
        data.m_invitations.append({text(m, "group"), text(m, "inviter"), text(m, "invitee")});
    }
}

QStringList SampleData::groupAdmins(const Group &group) const
{
    // When no admins are named, the creator is the one admin, so the list is never empty.
    return group.admins.isEmpty() ? QStringList{group.creator} : group.admins;
}

// ---- friendships and requests ----

bool SampleData::areFriends(const QString &userId, const QString &otherId) const
{
    return m_friends.value(userId).contains(otherId);
}

// Counts current membership in a group that still exists; former members and dropped groups do not
// count. The two may also be the same person.
bool SampleData::shareGroup(const QString &userId, const QString &otherId) const
{
    for (const Group &g : m_groups)
        if (g.members.contains(userId) && g.members.contains(otherId))
            return true;
    return false;
}

bool SampleData::removeFriends(const QString &userId, const QString &otherId)
{
    if (!areFriends(userId, otherId))
        return false;
    m_friends[userId].removeAll(otherId);
    m_friends[otherId].removeAll(userId);
    // The version has to rise before the removed rows are recorded, as they carry the new number.
    // From 4 to 5, the row is stored with 5 and so reaches a client that is still at 4.
    ++m_directoryVersion;
    // Each side needs a row of its own, because the key starts with the owner: "a_b_Friend" in one
    // directory and "b_a_Friend" in the other.
    for (const auto &[owner, former] : {std::pair{userId, otherId}, std::pair{otherId, userId}}) {
        if (const Person *p = personById(former)) {
            // The row is stored as it looks now, since directoryRows() no longer makes one for
            // this pair.
            QVariantMap row = personRow(*p, relationKey(owner, former, QStringLiteral("Friend")), QStringLiteral("Friend"));
            row.insert(QStringLiteral("OPERATE"), QStringLiteral("D"));
            m_removedRows.append({m_directoryVersion, owner, row});
        }
    }
    return true;
}
