#pragma once

#include <QString>

class HubSignIn;

// The per-user folders, each ending in "/": the user's folder under the documents
// folder (named by the signed-in user's id), its "data" folder (the database) and its
// "cache" folder (cached replies). Reading one makes it when nothing is there.
class UserFolders
{
public:
    explicit UserFolders(HubSignIn &signIn);

    static QString appPath();
    QString mainPath();
    QString dataPath();
    QString cachePath();

private:
    HubSignIn &m_signIn;
};
