#pragma once

#include "data/store/MessageIntake.h"

#include <QString>
#include <QVariant>

#include <optional>

class DataEngine;
class DirectorySync;
class GlobalVariables;
class HubSignIn;
class HubSettings;

// What a stored incoming message sets off, by type and business id (directory
// refreshes, group renames and removals, a friend's session removed, the app
// refresh, the sign-outs), and the message broadcast that tells the screens.
class MessageDispatch
{
public:
    MessageDispatch(DataEngine *hub, HubSignIn &signIn, HubSettings &settings, GlobalVariables &globals,
                    DirectorySync &directory);

    // Dispatch, then the message broadcast. Inside an intake transaction the broadcast
    // and the requests wait for its commit. False when the record is in error (a
    // command whose detail lacks its parts): nothing is sent. The broadcast's object
    // may come made ahead (readAhead), from the record the message was stored from.
    bool deal(const Message &message, const QVariant &announcementMadeAhead = {});
    // Makes ahead what deal would make of each record, where it needs nothing but the
    // record: the broadcast object of a chat message. It runs where the records are
    // read, off the intake's thread.
    static void readAhead(QList<MessageIntake::Incoming> &records);
    // Whether deal may change the store for the message (only a command's does: the
    // others only leave their broadcast for the commit).
    static bool writesStore(const Message &message);
    // Posts the message broadcast; funcType replaces the session id when given.
    void announce(const Message &message, const std::optional<QString> &funcType);

private:
    struct Broadcast
    {
        QString name;
        QVariant object;
        bool signOut = false;
    };
    // The message broadcast as announce posts it, with its object when made ahead.
    Broadcast announcement(const Message &message, const std::optional<QString> &funcType,
                           const QVariant &objectMadeAhead = {});
    static QVariantMap announcementObject(const Message &message, const std::optional<QString> &funcType);
    // Posts a broadcast now, or at the end of the record batch pinned on this thread
    // when it is a forced sign-out.
    void postBroadcast(const QString &name, const QVariant &object, bool signOut);

    DataEngine *m_hub;
    HubSignIn &m_signIn;
    HubSettings &m_settings;
    GlobalVariables &m_globals;
    DirectorySync &m_directory;
};
