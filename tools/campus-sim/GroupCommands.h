#pragma once

#include "CommandArea.h"

#include <QList>
#include <QPair>
#include <QStringList>

class CampusFiles;

// Groups: making them and adding members, the QR code that invites, finding them,
// their labels, the changes a creator or member makes (name, picture, mute, leave,
// dissolve), what a member and a stranger learn of a group (an organisation unit's
// chat included), applications to join and invitations into groups.
class GroupCommands : public CommandArea
{
public:
    GroupCommands(SampleData &data, Post &post, CampusServerDouble &server, CampusFiles &files);

    Reply createGrp(const Request &request, const Person *user);
    Reply addGrpMember(const Request &request, const Person *user);
    Reply getJoinGrpQrCode(const Request &request, const Person *user);
    Reply searchGrp(const Request &request, const Person *user);
    Reply modifyGroupTags(const Request &request, const Person *user);
    // Changes of a user-made group: its creator renames it, gives it a picture or
    // dissolves it; a member silences it or leaves it.
    Reply updateGrpName(const Request &request, const Person *user);
    Reply updateGrpHeadImg(const Request &request, const Person *user);
    Reply updateUsrGrpNotifyStatus(const Request &request, const Person *user);
    Reply dropGrp(const Request &request, const Person *user);
    Reply exitGrp(const Request &request, const Person *user);
    // ---- Group information, its commands and invitations (GroupInfoCommands.cpp) ----
    Reply queryGroupInfo(const Request &request, const Person *user);
    Reply queryStrangeGrpInfo(const Request &request, const Person *user);
    Reply applyToJoinGrp(const Request &request, const Person *user);
    Reply acceptJoinGrpRequest(const Request &request, const Person *user);
    Reply acceptJoinGrp(const Request &request, const Person *user);

    // Records the application as pending and pushes its command record to the group's
    // managers.
    void applyToGroup(const SampleData::Group &group, const Person &applicant, const QString &note);
    // The invitations of the sample university to the user, pushed once per run.
    void pushInvitationsAtSignIn(const Person &user);

private:
    // An ordinary group ("createGrp" of type "1") with its name, labels and parent.
    Reply createOrdinaryGroup(const Request &request, const Person *user);
    // The label ids of a "groupTags" text ("7,3,"; "," for none) that name type-"8"
    // labels, in order, each once.
    QStringList groupLabelIdsOf(const QString &groupTags) const;
    // The ids of a "userIds" text ("a,b,c,"), in order, without blanks.
    static QStringList idsOf(const QString &userIds);
    // Pushes a group command to each of the people, detail "<empty>,<group id>[,...]".
    void tellGroupMembers(const QStringList &memberIds, const QString &senderId, const QString &business,
                          const QString &detail, const QString &text);

    CampusServerDouble &m_server;
    CampusFiles &m_files;
    QList<SampleData::Invitation> m_pendingInvitations;
    QList<QPair<QString, QString>> m_applications; // (group, applicant) waiting for a manager
};
