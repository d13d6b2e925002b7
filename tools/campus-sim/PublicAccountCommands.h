#pragma once

#include "CommandArea.h"

#include <optional>

class MessageCommands;

// Public accounts and apps: the user's apps and the home page, one app, following,
// the home flag and receiving per user, past mass messages, menus and their events,
// and the news and reports by page.
class PublicAccountCommands : public CommandArea
{
public:
    PublicAccountCommands(SampleData &data, Post &post, CampusServerDouble &server, MessageCommands &messages);

    Reply queryApps(const Request &request, const Person *user);
    Reply getAppById(const Request &request, const Person *user);
    Reply setHomeApps(const Request &request, const Person *user);
    Reply subscribe(const Request &request, const Person *user);
    Reply unsubscribe(const Request &request, const Person *user);
    Reply updateSingleAppHomeStatus(const Request &request, const Person *user);
    Reply setMsgReceiveFlag(const Request &request, const Person *user);
    Reply queryAppHisMass(const Request &request, const Person *user);
    Reply queryMenus(const Request &request, const Person *user);
    Reply sendEvent(const Request &request, const Person *user);
    Reply queryNews(const Request &request, const Person *user);
    Reply queryReports(const Request &request, const Person *user);

private:
    // The refusal of a request about a public account, or none when it may go on: the
    // app is known and "userId" is the requester's own.
    std::optional<Reply> refuseAppRequest(const Request &request, const Person *user) const;
    // The first 10 x "pageSize" articles of the kind ("news" or "reports"), with their
    // pictures here and their pages under the server's other name.
    Reply articlePages(const Request &request, const QString &kind) const;

    CampusServerDouble &m_server;
    MessageCommands &m_messages;
};
