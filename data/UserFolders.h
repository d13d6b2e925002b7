#pragma once

#include <QString>

class HubSession;

// The per-user folders, each ending in "/": the user's folder under the documents
// folder (named by the session's user id), its "data" folder (the database) and its
// "cache" folder (cached replies). Reading one makes it when nothing is there.
class UserFolders
{
public:
    explicit UserFolders(HubSession &session);

    static QString appPath();
    QString mainPath();
    QString dataPath();
    QString cachePath();

private:
    HubSession &m_session;
};
