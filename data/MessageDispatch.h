#pragma once

#include <QString>
#include <QVariant>

#include <optional>

class DataEngine;
class DirectorySync;
class GlobalVariables;
class HubSession;
class HubSettings;
class Message;

// What a stored incoming message sets off, by type and business id (directory
// refreshes, group renames and removals, a friend's session removed, the app
// refresh, the sign-outs), and the message broadcast that tells the screens.
class MessageDispatch
{
public:
    MessageDispatch(DataEngine *hub, HubSession &session, HubSettings &settings, GlobalVariables &globals,
                    DirectorySync &directory);

    // Dispatch, then the message broadcast. Inside an intake transaction the broadcast
    // and the requests wait for its commit. False when the record is in error (a
    // command whose detail lacks its parts): nothing is sent.
    bool deal(const Message &message);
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
    // The message broadcast as announce posts it.
    Broadcast announcement(const Message &message, const std::optional<QString> &funcType);
    // Posts a broadcast now, or at the end of the record batch pinned on this thread
    // when it is a forced sign-out.
    void postBroadcast(const QString &name, const QVariant &object, bool signOut);
    // The "queryApps" reply: the public accounts and apps, and the dictionary of type 6.
    void applyAppRefresh(const QVariantMap &data);

    DataEngine *m_hub;
    HubSession &m_session;
    HubSettings &m_settings;
    GlobalVariables &m_globals;
    DirectorySync &m_directory;
};
