// The local campus server as a process, with a real mosquitto broker: making groups and
// adding members, discussion groups, finding groups by page, a group's changes by its
// creator and members, group information for members, strangers and organisation
// units, applications, invitations, and ordinary groups with labels and parents.

#include "CampusSimFixture.h"

// Sends requests to one running simulator in the name of chosen users and checks the answers from
// up to three sides: the reply itself, the directory rows a user then gets, and the messages that
// reach other members. The broker and simulator start once and stop once, so what one test does is
// still there for the next, and Qt Test runs the slots in the order they are declared. To isolate
// a change, several tests read the directory version first and then ask only for rows newer than
// it. Live messages come later than the reply, so they are waited for, and the inbox must be
// subscribed before the request that causes them.
class TestCampusSimGroups : public QObject, private CampusSimFixture
{
    Q_OBJECT

private slots:
    void initTestCase() { startBrokerAndSim(); }
    void cleanupTestCase() { stopBrokerAndSim(); }
    void groupsAreMadeAndGrow();
    void discussionGroupsAreMadeAndAnnounced();
    void searchGrpPages();
    void userGroupsAreRenamedSilencedLeftAndDissolved();
    void groupInformationForMembersAndStrangers();
    void applicationsReachTheManagers();
    void invitationsComeAtSignInAndAreAccepted();
    void officialGroupsComeInPagesOfTen();
    void ordinaryGroupsWithLabelsAndParents();
};

// Makes a group without a type or a name, lets it grow by one, then tries the refusals. It has to
// stay ahead of other tests that change the directory, because it uses the fixed version "2" where
// the later ones read the current version.
void TestCampusSimGroups::groupsAreMadeAndGrow()
{
    const QString maker = QStringLiteral("u2023040002");
    // A unit's id and an unknown id name nobody and are left out.
    const QVariantMap made = call(QStringLiteral("createGrp"),
        {{QStringLiteral("userIds"), QStringLiteral("u2023040004,u2023040003,xyu_wx,nobody,u2023040002,")}}, maker);
    QVERIFY(succeeded(made));
    const QString groupId = made.value(QStringLiteral("data")).toMap().value(QStringLiteral("groupId")).toString();
    // Group ids made here carry this prefix; the rest is chosen by the server, so the id has to be
    // taken from the reply.
    QVERIFY(groupId.startsWith(QStringLiteral("usergrp_")));

    const QVariantList rows = directoryRows(maker);
    const QVariantMap group = rowWithKey(rows, groupId);
    // No groupName was sent, so the server builds the name from the names of the three people who
    // remain. The two ids left out add nothing, and the maker, who is also in userIds, is counted
    // once.
    QCOMPARE(group.value(QStringLiteral("NAME")).toString(), QStringLiteral("叶舟、魏然、程诗"));
    // The group's own row hangs under "usergrp", while the rows of its members have the group's id
    // as REF_ID. The count further down relies on this difference.
    QCOMPARE(group.value(QStringLiteral("REF_ID")).toString(), QStringLiteral("usergrp"));
    QCOMPARE(group.value(QStringLiteral("ORG_TYPE")).toString(), QStringLiteral("Group"));
    QCOMPARE(group.value(QStringLiteral("CREATE_USER")).toString(), maker);
    // A member row is keyed viewer, member, group, for example
    // u2023040002_u2023040003_usergrp_..., so every viewer has separate rows for the same
    // membership. The maker has a row for themselves too.
    for (const char *member : {"u2023040002", "u2023040003", "u2023040004"})
        QVERIFY(!rowWithKey(rows, QStringLiteral("%1_%2_%3").arg(maker, QLatin1String(member), groupId)).isEmpty());
    // Someone who already holds version 2 gets nothing new, so making the group took the directory
    // no further than 2. The rows asked for from "2" below can then only come from adding the
    // member.
    QVERIFY(directoryRows(maker, QStringLiteral("2")).isEmpty());

    // A member adds; members already there, the requester among them, are skipped.
    QVERIFY(succeeded(call(QStringLiteral("addGrpMember"),
        {{QStringLiteral("userIds"), QStringLiteral("u2023040005,u2023040002,u2023040003,")},
         {QStringLiteral("groupId"), groupId}}, QStringLiteral("u2023040003"))));
    // Read as the newly added user, who must get the group and its whole membership, not just the
    // change to it.
    const QVariantList grown = directoryRows(QStringLiteral("u2023040005"), QStringLiteral("2"));
    QVERIFY(!rowWithKey(grown, groupId).isEmpty());
    // Counts the rows that hang under the group. Three members were there and one is new, which
    // makes 4; had the two ids sent again been added twice, the count would be higher.
    int members = 0;
    for (const QVariant &r : grown)
        members += r.toMap().value(QStringLiteral("REF_ID")).toString() == groupId ? 1 : 0;
    // The group's own row is not among the four, since its REF_ID is "usergrp".
    QCOMPARE(members, 4);

    // Refused: someone outside the group, an unknown group, a group of nobody else.
    QVERIFY(!succeeded(call(QStringLiteral("addGrpMember"),
        {{QStringLiteral("userIds"), QStringLiteral("u2023040006,")}, {QStringLiteral("groupId"), groupId}},
        QStringLiteral("u2023040006"))));
    // The maker asks here, with a user who could be added, so the unknown group id is what causes
    // the refusal.
    QVERIFY(!succeeded(call(QStringLiteral("addGrpMember"),
        {{QStringLiteral("userIds"), QStringLiteral("u2023040006,")}, {QStringLiteral("groupId"), QStringLiteral("usergrp_none")}},
        maker)));
    // The unit's id is dropped and only the maker is left, which is too few for a group made
    // without a type. A group of type "1" may consist of its maker alone, as the last test shows.
    QVERIFY(!succeeded(call(QStringLiteral("createGrp"), {{QStringLiteral("userIds"), QStringLiteral("xyu_wx,u2023040002,")}},
                            maker)));
}

// Makes a group of type "3" and follows it along both ways a member can hear of it: the live inbox
// of one member and the pending messages another gets at check-in.
void TestCampusSimGroups::discussionGroupsAreMadeAndAnnounced()
{
    const QString maker = QStringLiteral("u2023040003");
    const QString other = QStringLiteral("u2023040005");
    auto member = inbox(other);
    QVERIFY(member);
    // The subscription must stand before createGrp is sent, or the announcement could go out while
    // nobody is listening on this inbox.
    QTRY_VERIFY(member->subscribed());
    // Asking with version "0" is used here to learn the current version from the reply, which
    // becomes the starting point for the checks below.
    const QString before = call(QStringLiteral("refreshAdBook"), {{QStringLiteral("AddressBookVersion"), QStringLiteral("0")}},
                                maker).value(QStringLiteral("data")).toMap().value(QStringLiteral("txl")).toMap()
                               .value(QStringLiteral("version")).toString();
    // Nothing is newer than the version just read. Without this check, rows left over from an
    // earlier test could be taken for the effect of createGrp.
    QVERIFY(directoryRows(maker, before).isEmpty());

    // The five keys the member picker sends; the requester's own id comes last.
    const QVariantMap made = call(QStringLiteral("createGrp"),
        {{QStringLiteral("groupType"), QStringLiteral("3")},
         {QStringLiteral("userIds"), QStringLiteral("%1,u2023040004,%2,").arg(other, maker)},
         {QStringLiteral("groupName"), QString()},
         {QStringLiteral("groupTags"), QString()},
         {QStringLiteral("toMountGroupId"), QString()}}, maker);
    QVERIFY(succeeded(made));
    const QString groupId = made.value(QStringLiteral("data")).toMap().value(QStringLiteral("groupId")).toString();

    // A new directory version brings the group and its three members.
    const QVariantList rows = directoryRows(maker, before);
    const QVariantMap group = rowWithKey(rows, groupId);
    // Type "3" becomes ORG_TYPE "Chat", whereas the untyped group of the first test and those of
    // type "1" are stored as "Group".
    QCOMPARE(group.value(QStringLiteral("ORG_TYPE")).toString(), QStringLiteral("Chat"));
    QCOMPARE(group.value(QStringLiteral("TYPE")).toString(), QStringLiteral("O"));
    QCOMPARE(group.value(QStringLiteral("CREATE_USER")).toString(), maker);
    // HAS_CHILD depends on who looks: the maker sees "1" and an ordinary member sees "0" for the
    // same group.
    QCOMPARE(group.value(QStringLiteral("HAS_CHILD")).toString(), QStringLiteral("1"));
    QCOMPARE(rowWithKey(directoryRows(other, before), groupId).value(QStringLiteral("HAS_CHILD")).toString(),
             QStringLiteral("0"));
    // Member rows are found by their REF_ID, and their ID is the bare user id, not the three-part
    // key. The group's own row does not match.
    QStringList members;
    for (const QVariant &r : rows)
        if (r.toMap().value(QStringLiteral("REF_ID")).toString() == groupId)
            members.append(r.toMap().value(QStringLiteral("ID")).toString());
    // The rows may come in any order, so the ids are sorted. The expected list must therefore be
    // written in ascending order: 003, 004, 005.
    members.sort();
    QCOMPARE(members, (QStringList{maker, QStringLiteral("u2023040004"), other}));

    // The other members are told by a "createGrp" command; the requester is not.
    const auto announcement = [&groupId](const QVariantList &records) {
        // Looks for this group's id as well as the command, because earlier tests also make groups
        // with users who appear here. The detail of "createGrp" is the plain group id.
        for (const QVariant &r : records) {
            const QVariantMap content = r.toMap().value(QStringLiteral("content")).toMap();
            if (content.value(QStringLiteral("businessId")).toString() == QLatin1String("createGrp")
                && content.value(QStringLiteral("detail")).toString() == groupId)
                return content;
        }
        // An empty map stands for "not found", so callers test it with isEmpty().
        return QVariantMap();
    };
    // The message travels through the broker and may come after the reply to createGrp, so the
    // condition is tried again until it holds or the time runs out.
    QTRY_VERIFY(!announcement(member->records()).isEmpty());
    QCOMPARE(announcement(member->records()).value(QStringLiteral("messageType")).toString(), QStringLiteral("cmd"));
    // For users without an inbox in this test, check-in returns the waiting messages under "msg"
    // in the same record form, so one search function serves both.
    const auto pending = [this](const QString &userId) {
        return call(QStringLiteral("checkIn"), {{QStringLiteral("AddressBookVersion"), QStringLiteral("1")}}, userId)
            .value(QStringLiteral("data")).toMap().value(QStringLiteral("msg")).toList();
    };
    QVERIFY(!announcement(pending(QStringLiteral("u2023040004"))).isEmpty());
    // This is only meaningful after the message for u2023040004 has been found: by then the
    // announcements are known to be out, and the maker still has none.
    QVERIFY(announcement(pending(maker)).isEmpty());
}

// Takes one long page as the reference and compares shorter pages with slices of it, so the test
// does not depend on the exact list of groups.
void TestCampusSimGroups::searchGrpPages()
{
    const auto page = [this](const QString &name, const QString &pageNo, const QString &size) {
        const QVariantMap reply = call(QStringLiteral("searchGrp"),
            {{QStringLiteral("groupType"), QStringLiteral("1,2")}, {QStringLiteral("groupName"), name},
             {QStringLiteral("pageNo"), pageNo}, {QStringLiteral("pageSize"), size}}, QStringLiteral("u20080005"));
        // Collects the names in the order the server gives them; the comparisons of pages below
        // depend on that order staying the same between calls.
        QStringList names;
        for (const QVariant &v : reply.value(QStringLiteral("data")).toMap().value(QStringLiteral("grps")).toList())
            names.append(v.toMap().value(QStringLiteral("groupName")).toString());
        // A refused request gives the marker "<failed>", which keeps it apart from a successful
        // search that finds nothing and gives an empty list.
        return succeeded(reply) ? names : QStringList{QStringLiteral("<failed>")};
    };
    // Groups the user is not in are found too; discussion groups ("3") are not asked for.
    const QStringList all = page(QStringLiteral("星园"), QStringLiteral("1"), QStringLiteral("10"));
    QVERIFY(all.contains(QStringLiteral("星园围棋社")));
    QVERIFY(all.contains(QStringLiteral("星园志愿者协会")));
    // Four are needed so that the second page of two is full. With size 2, page 2 starts after (2
    // - 1) * 2 = 2 entries, which is mid(2, 2).
    QVERIFY(all.size() >= 4);
    QCOMPARE(page(QStringLiteral("星园"), QStringLiteral("1"), QStringLiteral("2")), all.mid(0, 2));
    QCOMPARE(page(QStringLiteral("星园"), QStringLiteral("2"), QStringLiteral("2")), all.mid(2, 2));
    // A page past the end is a valid request with an empty answer, unlike page "0" or "x" below,
    // which are refused.
    QCOMPARE(page(QStringLiteral("星园"), QStringLiteral("99"), QStringLiteral("2")), QStringList());
    QCOMPARE(page(QStringLiteral("讨论组"), QStringLiteral("1"), QStringLiteral("10")), QStringList());
    // Pages are counted from 1, so 0 is out of range; the next line sends something that is not a
    // number.
    QCOMPARE(page(QStringLiteral("星园"), QStringLiteral("0"), QStringLiteral("10")), QStringList{"<failed>"});
    QCOMPARE(page(QStringLiteral("星园"), QStringLiteral("x"), QStringLiteral("10")), QStringList{"<failed>"});
}

// Takes one group through its whole life, and the steps build on each other: the leaver must go
// before the group is dissolved. Refusals are mostly tried before the version is read, so that the
// rows after it come from the accepted request.
void TestCampusSimGroups::userGroupsAreRenamedSilencedLeftAndDissolved()
{
    const QString maker = QStringLiteral("u2023040006");
    const QString member = QStringLiteral("u2023040005");
    const QString leaver = QStringLiteral("u2023040004");
    const QString outsider = QStringLiteral("u2022020004");
    auto box = inbox(member);
    QVERIFY(box);
    QTRY_VERIFY(box->subscribed());
    // Makes a group of four: the maker, the member whose inbox is watched, the one who will leave,
    // and u2023040001.
    const QVariantMap made = call(QStringLiteral("createGrp"),
        {{QStringLiteral("userIds"), QStringLiteral("%1,%2,u2023040001,").arg(member, leaver)}}, maker);
    QVERIFY(succeeded(made));
    const QString groupId = made.value(QStringLiteral("data")).toMap().value(QStringLiteral("groupId")).toString();
    // Reads the version the maker's directory is at now. It is called anew before each change, and
    // the result is passed to directoryRows to get only what came afterwards.
    const auto versionNow = [this, &maker] {
        return call(QStringLiteral("refreshAdBook"), {{QStringLiteral("AddressBookVersion"), QStringLiteral("0")}},
                    maker).value(QStringLiteral("data")).toMap().value(QStringLiteral("txl")).toMap()
            .value(QStringLiteral("version")).toString();
    };
    const auto desc = [](const QVariantMap &reply) {
        return reply.value(QStringLiteral("head")).toMap().value(QStringLiteral("desc")).toString();
    };
    // For these commands the detail is a list with commas whose second field is the group id. In
    // ",usergrp_x,新名字" the first field is empty, section 1 is usergrp_x and the new name follows.
    const auto told = [&groupId](const QVariantList &records, const QString &business) {
        // The last match wins, so after several messages of one kind the newest in the list is
        // returned.
        QVariantMap found;
        for (const QVariant &r : records) {
            const QVariantMap content = r.toMap().value(QStringLiteral("content")).toMap();
            if (content.value(QStringLiteral("businessId")).toString() == business
                && content.value(QStringLiteral("detail")).toString().section(QLatin1Char(','), 1, 1) == groupId)
                found = content;
        }
        return found;
    };
    const auto pending = [this](const QString &userId) {
        return call(QStringLiteral("checkIn"), {{QStringLiteral("AddressBookVersion"), QStringLiteral("1")}}, userId)
            .value(QStringLiteral("data")).toMap().value(QStringLiteral("msg")).toList();
    };
    // Builds the key of a member row as the viewer sees it; the viewer comes first, so it must be
    // the same user whose rows are searched.
    const auto memberKey = [&groupId](const QString &viewer, const QString &who) {
        return QStringLiteral("%1_%2_%3").arg(viewer, who, groupId);
    };

    // Renaming: the creator alone, and not to blanks.
    const QString v1 = versionNow();
    const QVariantMap rename{{QStringLiteral("groupId"), groupId}, {QStringLiteral("groupName"), QStringLiteral("新名字")}};
    QVERIFY(!succeeded(call(QStringLiteral("updateGrpName"), rename, member)));
    QVERIFY(!succeeded(call(QStringLiteral("updateGrpName"),
        {{QStringLiteral("groupId"), groupId}, {QStringLiteral("groupName"), QStringLiteral("   ")}}, maker)));
    QVERIFY(!succeeded(call(QStringLiteral("updateGrpName"),
        {{QStringLiteral("groupId"), QStringLiteral("usergrp_none")}, {QStringLiteral("groupName"), QStringLiteral("x")}},
        maker)));
    // The three refused requests, from a plain member, with a blank name and for an unknown group,
    // have left the directory untouched.
    QCOMPARE(versionNow(), v1);
    QVERIFY(succeeded(call(QStringLiteral("updateGrpName"), rename, maker)));
    // The versions are strings and are only tested for being different, since their order as text
    // would say little about their order as numbers.
    QVERIFY(versionNow() != v1);
    QCOMPARE(rowWithKey(directoryRows(member, v1), groupId).value(QStringLiteral("NAME")).toString(),
             QStringLiteral("新名字"));
    QTRY_VERIFY(!told(box->records(), QStringLiteral("updateGrpName")).isEmpty());
    QCOMPARE(told(box->records(), QStringLiteral("updateGrpName")).value(QStringLiteral("detail")).toString(),
             QStringLiteral(",%1,新名字").arg(groupId));
    // The creator made the change and gets no message about it, just as with the making of a
    // group.
    QVERIFY(told(pending(maker), QStringLiteral("updateGrpName")).isEmpty());

    // A new picture: the creator alone, and only a file the server holds.
    const QString picture = upload(QStringLiteral("HEAD_IMG/pic_9_u2023040006_iOS.png"), "jpeg bytes");
    QVERIFY(!succeeded(call(QStringLiteral("updateGrpHeadImg"),
        {{QStringLiteral("groupId"), groupId}, {QStringLiteral("headImg"), picture}}, member)));
    QVERIFY(!succeeded(call(QStringLiteral("updateGrpHeadImg"),
        {{QStringLiteral("groupId"), groupId}, {QStringLiteral("headImg"), QStringLiteral("/HEAD_IMG/none.png")}},
        maker)));
    // Read after the upload and both refusals, so a row newer than v2 can only be due to the
    // accepted picture.
    const QString v2 = versionNow();
    QVERIFY(succeeded(call(QStringLiteral("updateGrpHeadImg"),
        {{QStringLiteral("groupId"), groupId}, {QStringLiteral("headImg"), picture}}, maker)));
    QCOMPARE(rowWithKey(directoryRows(member, v2), groupId).value(QStringLiteral("HEAD_IMG")).toString(), picture);

    // Silencing: members only; it shows in the member's own rows.
    const auto notify = [&](const QString &flag, const QString &who) {
        return call(QStringLiteral("updateUsrGrpNotifyStatus"),
                    {{QStringLiteral("isNotify"), flag}, {QStringLiteral("groupId"), groupId}}, who);
    };
    const QVariantMap silenced = notify(QStringLiteral("0"), member);
    QVERIFY(succeeded(silenced));
    // Besides the success in the head, this request reports a "result" in its data, as the text
    // "true" and not as a boolean.
    QCOMPARE(silenced.value(QStringLiteral("data")).toMap().value(QStringLiteral("result")).toString(),
             QStringLiteral("true"));
    QVERIFY(!succeeded(notify(QStringLiteral("0"), outsider)));
    // The flag is refused although the user is a member, so the value "2" is the reason; "0"
    // silences and "1" turns the notices on again.
    QVERIFY(!succeeded(notify(QStringLiteral("2"), member)));
    // Asked from version "0" to get the user's directory from the start, since no version was read
    // before the silencing.
    QCOMPARE(rowWithKey(directoryRows(member, QStringLiteral("0")), groupId).value(QStringLiteral("IS_ACTIVATED")).toString(),
             QStringLiteral("0"));
    // The maker's row for the same group still says "1": the setting belongs to the user and not
    // to the group.
    QCOMPARE(rowWithKey(directoryRows(maker, QStringLiteral("0")), groupId).value(QStringLiteral("IS_ACTIVATED")).toString(),
             QStringLiteral("1"));

    // Leaving: not the creator, not an outsider.
    const QVariantMap exitData{{QStringLiteral("groupId"), groupId}};
    const QVariantMap creatorExit = call(QStringLiteral("exitGrp"), exitData, maker);
    QVERIFY(!succeeded(creatorExit));
    // The refusal must also carry a text in its head, so that the creator can be told why.
    QVERIFY(!desc(creatorExit).isEmpty());
    QVERIFY(!succeeded(call(QStringLiteral("exitGrp"), exitData, outsider)));
    const QString v3 = versionNow();
    QVERIFY(succeeded(call(QStringLiteral("exitGrp"), exitData, leaver)));
    // For the one who leaves, the group and the rows of the people in it are marked "D", so that a
    // client holding the older version knows what to remove.
    const QVariantList leaverRows = directoryRows(leaver, v3);
    QCOMPARE(rowWithKey(leaverRows, groupId).value(QStringLiteral("OPERATE")).toString(), QStringLiteral("D"));
    QCOMPARE(rowWithKey(leaverRows, memberKey(leaver, member)).value(QStringLiteral("OPERATE")).toString(),
             QStringLiteral("D"));
    // Those who stay keep the group, marked "U" as changed, and lose only the row of the one who
    // left.
    const QVariantList stayerRows = directoryRows(member, v3);
    QCOMPARE(rowWithKey(stayerRows, groupId).value(QStringLiteral("OPERATE")).toString(), QStringLiteral("U"));
    QCOMPARE(rowWithKey(stayerRows, memberKey(member, leaver)).value(QStringLiteral("OPERATE")).toString(),
             QStringLiteral("D"));
    QTRY_VERIFY(!told(box->records(), QStringLiteral("exitGrp")).isEmpty());
    // The second attempt comes from someone who is no longer a member, so it is refused like the
    // outsider's.
    QVERIFY(!succeeded(call(QStringLiteral("exitGrp"), exitData, leaver)));

    // Dissolving: the creator alone; then the group is found no more.
    QVERIFY(!succeeded(call(QStringLiteral("dropGrp"), exitData, member)));
    const QString v4 = versionNow();
    QVERIFY(succeeded(call(QStringLiteral("dropGrp"), exitData, maker)));
    QTRY_VERIFY(!told(box->records(), QStringLiteral("dropGrp")).isEmpty());
    // The detail ends after the group id, as there is no new value to report. The search by the
    // second field still works: in ",usergrp_x" that field is usergrp_x.
    QCOMPARE(told(box->records(), QStringLiteral("dropGrp")).value(QStringLiteral("detail")).toString(),
             QStringLiteral(",%1").arg(groupId));
    QVERIFY(told(pending(maker), QStringLiteral("dropGrp")).isEmpty());
    // The leaver is checked as well. Although gone since the step before, that user must still get
    // the rows marked "D" after v4, exactly like the two who stayed until the end.
    for (const QString &viewer : {maker, member, leaver}) {
        const QVariantList rows = directoryRows(viewer, v4);
        QCOMPARE(rowWithKey(rows, groupId).value(QStringLiteral("OPERATE")).toString(), QStringLiteral("D"));
        // With the maker as viewer this is the maker's row for themselves, which has to go too.
        QCOMPARE(rowWithKey(rows, memberKey(viewer, maker)).value(QStringLiteral("OPERATE")).toString(),
                 QStringLiteral("D"));
    }
    // Even the former creator is refused now, and so are the requests for the code and for the
    // notices, which shows that the group itself is gone and not just the right to change it.
    QVERIFY(!succeeded(call(QStringLiteral("dropGrp"), exitData, maker)));
    QVERIFY(!succeeded(call(QStringLiteral("getJoinGrpQrCode"), exitData, maker)));
    QVERIFY(!succeeded(notify(QStringLiteral("1"), member)));
}

// Compares two requests, queryGroupInfo with its limits and queryStrangeGrpInfo for anybody, and
// then treats a unit of the organisation as a group. The expected names and counts come from the
// data the simulator starts with.
void TestCampusSimGroups::groupInformationForMembersAndStrangers()
{
    const QString student = QStringLiteral("u2021010001");
    const QVariantMap info = call(QStringLiteral("queryGroupInfo"), {{QStringLiteral("groupId"), QStringLiteral("orggrp_3001")}}, student);
    QVERIFY(succeeded(info));
    const QVariantMap group = info.value(QStringLiteral("data")).toMap().value(QStringLiteral("group")).toMap();
    QCOMPARE(group.value(QStringLiteral("createUser")).toString(), QStringLiteral("u2021010002"));
    QCOMPARE(group.value(QStringLiteral("groupTags")).toString(), QStringLiteral("编程,音乐"));
    // Only members learn the creator; unknown groups are refused.
    QVERIFY(!succeeded(call(QStringLiteral("queryGroupInfo"), {{QStringLiteral("groupId"), QStringLiteral("orggrp_3001")}},
                            QStringLiteral("u20100006"))));
    QVERIFY(!succeeded(call(QStringLiteral("queryGroupInfo"), {{QStringLiteral("groupId"), QStringLiteral("nogroup")}}, student)));

    // An organisation unit's group chat: anybody reads it; nobody made it, nobody leaves it.
    for (const QString &viewer : {student, QStringLiteral("u20100006")}) {
        const QVariantMap unit = call(QStringLiteral("queryGroupInfo"), {{QStringLiteral("groupId"), QStringLiteral("xyu_cs")}},
                                      viewer);
        // The second viewer was refused for orggrp_3001 above, so success here shows that units
        // follow a different rule from ordinary groups.
        QVERIFY(succeeded(unit));
        const QVariantMap unitGroup = unit.value(QStringLiteral("data")).toMap().value(QStringLiteral("group")).toMap();
        QCOMPARE(unitGroup.value(QStringLiteral("groupName")).toString(), QStringLiteral("计算机学院"));
        // An absent field also reads as an empty string here, so this holds whether the server
        // sends an empty creator or none; the same goes for the labels below.
        QCOMPARE(unitGroup.value(QStringLiteral("createUser")).toString(), QString());
        QCOMPARE(unitGroup.value(QStringLiteral("groupTags")).toString(), QString());
        QCOMPARE(unitGroup.value(QStringLiteral("memberCount")).toString(), QStringLiteral("23"));
    }
    const QVariantMap leaving = call(QStringLiteral("exitGrp"), {{QStringLiteral("groupId"), QStringLiteral("xyu_cs")}}, student);
    QVERIFY(!succeeded(leaving));
    // The exact wording is checked, so a change of this text in the server has to be made here
    // too.
    QCOMPARE(leaving.value(QStringLiteral("head")).toMap().value(QStringLiteral("desc")).toString(),
             QStringLiteral("组织机构的群组不能退出"));
    // Whoever sees it may silence it; it shows in that user's own rows only.
    const QVariantMap silenced = call(QStringLiteral("updateUsrGrpNotifyStatus"),
                                      {{QStringLiteral("isNotify"), QStringLiteral("0")}, {QStringLiteral("groupId"), QStringLiteral("xyu_cs")}},
                                      student);
    QVERIFY(succeeded(silenced));
    QCOMPARE(silenced.value(QStringLiteral("data")).toMap().value(QStringLiteral("result")).toString(), QStringLiteral("true"));
    QCOMPARE(rowWithKey(directoryRows(student, QStringLiteral("0")), QStringLiteral("xyu_cs")).value(QStringLiteral("IS_ACTIVATED")).toString(),
             QStringLiteral("0"));
    QCOMPARE(rowWithKey(directoryRows(QStringLiteral("u20100006"), QStringLiteral("0")), QStringLiteral("xyu_cs"))
                 .value(QStringLiteral("IS_ACTIVATED")).toString(),
             QStringLiteral("1"));
    // Sets the notices back to "1", which tests the way back and leaves the student's setting for
    // this unit switched on for the tests that follow.
    QVERIFY(succeeded(call(QStringLiteral("updateUsrGrpNotifyStatus"),
                           {{QStringLiteral("isNotify"), QStringLiteral("1")}, {QStringLiteral("groupId"), QStringLiteral("xyu_cs")}},
                           student)));
    QCOMPARE(rowWithKey(directoryRows(student, QStringLiteral("0")), QStringLiteral("xyu_cs")).value(QStringLiteral("IS_ACTIVATED")).toString(),
             QStringLiteral("1"));

    // Anybody learns a group's name, labels and managers.
    const QVariantMap strange = call(QStringLiteral("queryStrangeGrpInfo"),
                                     {{QStringLiteral("groupId"), QStringLiteral("usergrp_1004")}}, student)
                                    .value(QStringLiteral("data")).toMap();
    QCOMPARE(strange.value(QStringLiteral("userGroup")).toMap().value(QStringLiteral("groupName")).toString(),
             QStringLiteral("星园志愿者协会"));
    QCOMPARE(strange.value(QStringLiteral("userGroup")).toMap().value(QStringLiteral("groupTags")).toString(),
             QStringLiteral("旅行,音乐"));
    // Id and name are joined into one string for each person, so a single comparison checks both,
    // and also the order in which the managers come.
    QStringList admins;
    for (const QVariant &m : strange.value(QStringLiteral("members")).toList())
        admins.append(m.toMap().value(QStringLiteral("memberId")).toString() + QLatin1Char(' ')
                      + m.toMap().value(QStringLiteral("memberName")).toString());
    QCOMPARE(admins, (QStringList{QStringLiteral("u20010001 王建国"), QStringLiteral("u2022020003 彭琳")}));
    // Without administrators of its own, the creator manages it.
    const QVariantList creatorOnly = call(QStringLiteral("queryStrangeGrpInfo"),
                                          {{QStringLiteral("groupId"), QStringLiteral("usergrp_1005")}}, student)
                                         .value(QStringLiteral("data")).toMap().value(QStringLiteral("members")).toList();
    // QCOMPARE leaves the test when it fails, so first() below is not reached with an empty list.
    QCOMPARE(creatorOnly.size(), 1);
    QCOMPARE(creatorOnly.first().toMap().value(QStringLiteral("memberId")).toString(), QStringLiteral("u20020008"));
}

// Follows an application from the applicant to the live inbox of a manager, then tries a member
// and a discussion group.
void TestCampusSimGroups::applicationsReachTheManagers()
{
    const QString applicant = QStringLiteral("u2021010002");
    const QString manager = QStringLiteral("u20040010");
    const auto managerInbox = inbox(manager);
    QVERIFY(managerInbox);
    // The manager has to be subscribed before the application is sent, otherwise the wait for a
    // record could miss it.
    QTRY_VERIFY(managerInbox->subscribed());
    const QVariantMap reply = call(QStringLiteral("applyToJoinGrp"), {{QStringLiteral("groupId"), QStringLiteral("usergrp_1006")}}, applicant);
    QVERIFY(succeeded(reply));
    // The reply brings a directory part with a version even though applying has not made the user
    // a member yet.
    QVERIFY(reply.value(QStringLiteral("data")).toMap().value(QStringLiteral("txl")).toMap().contains(QStringLiteral("version")));
    QTRY_VERIFY(!managerInbox->records().isEmpty());
    // The wait above has ended with at least one record, so last() is valid; the check of
    // businessId then makes sure that this record is the application.
    const QVariantMap content = managerInbox->records().last().toMap().value(QStringLiteral("content")).toMap();
    QCOMPARE(content.value(QStringLiteral("businessId")).toString(), QStringLiteral("applyToJoinGrp"));
    // The detail is a JSON text inside the message, so it is parsed a second time. The commands
    // about making and changing groups carry plain text instead.
    const QVariantMap detail = QJsonDocument::fromJson(content.value(QStringLiteral("detail")).toString().toUtf8()).object().toVariantMap();
    QCOMPARE(detail.value(QStringLiteral("userId")).toString(), applicant);
    QCOMPARE(detail.value(QStringLiteral("groupId")).toString(), QStringLiteral("usergrp_1006"));
    // Members and discussion groups take no applications.
    QVERIFY(!succeeded(call(QStringLiteral("applyToJoinGrp"), {{QStringLiteral("groupId"), QStringLiteral("usergrp_1006")}}, manager)));
    QVERIFY(!succeeded(call(QStringLiteral("applyToJoinGrp"), {{QStringLiteral("groupId"), QStringLiteral("usergrp_2004")}}, applicant)));
}

// Signs in, waits for the invitation among the pending messages and answers it. The answer must
// name the person who invited, so the detail is checked before it is used.
void TestCampusSimGroups::invitationsComeAtSignInAndAreAccepted()
{
    const QString student = QStringLiteral("u2021010001");
    // Signing in takes the number without the leading "u", while the requests use the id with it.
    // It must come before the polling, because the invitation is expected as a result of it.
    QVERIFY(!signIn(QStringLiteral("2021010001")).isEmpty());
    QVariantMap invitation;
    // The function is run again at each attempt, so every try sends a fresh checkIn. It also
    // stores what it finds in invitation, which the checks below read.
    QTRY_VERIFY([&] {
        const QVariantMap data = call(QStringLiteral("checkIn"), {{QStringLiteral("AddressBookVersion"), QStringLiteral("1")}}, student)
                                     .value(QStringLiteral("data")).toMap();
        for (const QVariant &record : data.value(QStringLiteral("msg")).toList()) {
            const QVariantMap content = record.toMap().value(QStringLiteral("content")).toMap();
            if (content.value(QStringLiteral("businessId")).toString() == QLatin1String("sendJoinGrpRequest"))
                invitation = content;
        }
        return !invitation.isEmpty();
    }());
    const QVariantMap detail = QJsonDocument::fromJson(invitation.value(QStringLiteral("detail")).toString().toUtf8()).object().toVariantMap();
    QCOMPARE(detail.value(QStringLiteral("groupId")).toString(), QStringLiteral("usergrp_1005"));
    QCOMPARE(detail.value(QStringLiteral("groupName")).toString(), QStringLiteral("星园围棋社"));
    // In this message userId is the one who invites, not the one invited; it is the value that
    // acceptJoinGrpRequest expects as inviteUserId.
    QCOMPARE(detail.value(QStringLiteral("userId")).toString(), QStringLiteral("u20020008"));
    const auto accept = [&](const QString &inviter) {
        return call(QStringLiteral("acceptJoinGrpRequest"),
                    {{QStringLiteral("groupId"), QStringLiteral("usergrp_1005")}, {QStringLiteral("inviteUserId"), inviter}}, student);
    };
    // The wrong inviter is tried first, which also shows that a refused answer does not use up the
    // invitation.
    QVERIFY(!succeeded(accept(QStringLiteral("u20100006")))); // nobody else invited
    QVERIFY(succeeded(accept(QStringLiteral("u20020008"))));
    // The group must now be in the student's rows with the mark "U", not "D".
    QCOMPARE(rowWithKey(directoryRows(student), QStringLiteral("usergrp_1005")).value(QStringLiteral("OPERATE")).toString(),
             QStringLiteral("U"));
    QVERIFY(!succeeded(accept(QStringLiteral("u20020008")))); // once
}

// Searches with an empty name, which sets no limit on the names, so the type "2" alone decides
// what is found.
void TestCampusSimGroups::officialGroupsComeInPagesOfTen()
{
    const auto page = [this](const QString &pageNo) {
        const QVariantMap reply = call(QStringLiteral("searchGrp"),
            {{QStringLiteral("groupType"), QStringLiteral("2")}, {QStringLiteral("groupName"), QString()},
             {QStringLiteral("pageNo"), pageNo}, {QStringLiteral("pageSize"), QStringLiteral("10")}},
            QStringLiteral("u20080005"));
        // Keeps only the type of each group: the length shows how full the page is, and the values
        // show that no other type slipped in.
        QStringList types;
        for (const QVariant &v : reply.value(QStringLiteral("data")).toMap().value(QStringLiteral("grps")).toList())
            types.append(v.toMap().value(QStringLiteral("groupType")).toString());
        return types;
    };
    // The expected list is ten times "2", so the first page must be full and hold official groups
    // only.
    QCOMPARE(page(QStringLiteral("1")), QStringList(10, QStringLiteral("2")));
    // Ten on the first page and at least two here mean that the data needs twelve or more official
    // groups.
    QVERIFY(page(QStringLiteral("2")).size() >= 2);
    // Page 9 would start at the 81st group, which is past the end.
    QVERIFY(page(QStringLiteral("9")).isEmpty());
}

// Makes groups of type "1", which unlike the earlier ones have a name of their own, labels given
// by id and perhaps a parent to hang under, and then changes the labels.
void TestCampusSimGroups::ordinaryGroupsWithLabelsAndParents()
{
    const QString maker = QStringLiteral("u20080005");
    // The labels are the same for all groups made here; name, members and parent vary, so a
    // refusal below is due to one of those three.
    const auto create = [this, maker](const QString &name, const QString &userIds, const QString &parent) {
        return call(QStringLiteral("createGrp"),
                    {{QStringLiteral("groupType"), QStringLiteral("1")}, {QStringLiteral("userIds"), userIds},
                     {QStringLiteral("groupName"), name}, {QStringLiteral("groupTags"), QStringLiteral("805,801,999,")},
                     {QStringLiteral("toMountGroupId"), parent}},
                    maker);
    };
    // Under an official group the maker belongs to, with one member besides the maker.
    const QVariantMap made = create(QStringLiteral("毕设指导群"), QStringLiteral("u2021010005,u20080005,"),
                                    QStringLiteral("usergrp_1103"));
    QVERIFY(succeeded(made));
    const QString groupId = made.value(QStringLiteral("data")).toMap().value(QStringLiteral("groupId")).toString();
    const QVariantList rows = directoryRows(maker, QStringLiteral("0"));
    const QVariantMap group = rowWithKey(rows, groupId);
    QCOMPARE(group.value(QStringLiteral("NAME")).toString(), QStringLiteral("毕设指导群"));
    QCOMPARE(group.value(QStringLiteral("ORG_TYPE")).toString(), QStringLiteral("Group"));
    QCOMPARE(group.value(QStringLiteral("HAS_CHILD")).toString(), QStringLiteral("1"));
    QCOMPARE(group.value(QStringLiteral("CREATE_USER")).toString(), maker);
    // The member row follows the same key as in the other groups, so having a parent does not
    // change how members are stored.
    QVERIFY(!rowWithKey(rows, QStringLiteral("%1_u2021010005_%2").arg(maker, groupId)).isEmpty());
    const QVariantMap joined = rowWithKey(directoryRows(QStringLiteral("u2021010005"), QStringLiteral("0")), groupId);
    // As with discussion groups, HAS_CHILD is "1" for the maker and "0" for the member who was
    // added.
    QCOMPARE(joined.value(QStringLiteral("HAS_CHILD")).toString(), QStringLiteral("0"));
    // Its labels are kept by name, unknown ids left out.
    const auto tags = [this, maker, groupId] {
        // Asked as the maker, because queryGroupInfo refuses users outside the group.
        return call(QStringLiteral("queryGroupInfo"), {{QStringLiteral("groupId"), groupId}}, maker)
            .value(QStringLiteral("data")).toMap().value(QStringLiteral("group")).toMap()
            .value(QStringLiteral("groupTags")).toString();
    };
    // Three ids were sent and two names come back, joined by a comma and without the trailing one
    // of the request.
    QCOMPARE(tags(), QStringLiteral("音乐,摄影"));

    // A group of the maker alone, and one without a parent.
    QVERIFY(succeeded(create(QStringLiteral("一人群"), maker + QLatin1Char(','), QString())));
    // Refused: a parent the maker is not in, an unknown one, a discussion group, no name.
    QVERIFY(!succeeded(create(QStringLiteral("挂文学社"), maker + QLatin1Char(','), QStringLiteral("usergrp_1006"))));
    QVERIFY(!succeeded(create(QStringLiteral("挂不存在"), maker + QLatin1Char(','), QStringLiteral("usergrp_none"))));
    QVERIFY(!succeeded(create(QStringLiteral("挂讨论组"), maker + QLatin1Char(','), QStringLiteral("usergrp_2002"))));
    // No parent is given, so the blank name is the only thing that can be refused.
    QVERIFY(!succeeded(create(QStringLiteral("  "), maker + QLatin1Char(','), QString())));

    // Only the creator changes the labels.
    const auto modify = [this, groupId](const QString &userId, const QString &group) {
        // A lone comma is a list without any id. It is how the labels are cleared, as the empty
        // result after the first call shows.
        return succeeded(call(QStringLiteral("modifyGroupTags"),
                              {{QStringLiteral("groupId"), group}, {QStringLiteral("groupTags"), QStringLiteral(",")}},
                              userId));
    };
    QVERIFY(modify(maker, groupId));
    QCOMPARE(tags(), QString());
    // This user is a member of the group, so membership alone does not give the right to change
    // its labels.
    QVERIFY(!modify(QStringLiteral("u2021010005"), groupId));
    QVERIFY(!modify(maker, QStringLiteral("usergrp_none")));
    QVERIFY(!modify(maker, QStringLiteral("usergrp_1001")));

    // The user's own labels are kept for the next sign-in.
    QVERIFY(succeeded(call(QStringLiteral("updateUserInfo"), {{QStringLiteral("userTags"), QStringLiteral("音乐,读书,")}},
                           maker)));
    // The user's labels are sent as names and come back exactly as sent, with the comma at the
    // end, whereas a group's labels are sent as ids and come back without it.
    QCOMPARE(signIn(QStringLiteral("20080005")).value(QStringLiteral("userTags")).toString(),
             QStringLiteral("音乐,读书,"));
}

// Supplies main() with an application object, so that the waits have an event loop. The .moc file
// below is needed because the class with Q_OBJECT is defined in this source file and not in a
// header.
QTEST_MAIN(TestCampusSimGroups)
#include "tst_campussim_groups.moc"
