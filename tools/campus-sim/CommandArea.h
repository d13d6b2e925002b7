#pragma once

#include "SampleData.h"
#include "server-double/CampusServerDouble.h"

class Post;

// One area of the local campus server's commands (sign-in and profile, messages,
// groups, people and friends, public accounts). Each command is a member function
// `Reply name(const Request &request, const Person *user)` that answers as the real
// server would; `user` is the signed-in requester, whose right to do what they ask
// (creator, member, sender) the function checks. The area keeps its own state; the
// sample university and the post are shared by all areas.
class CommandArea
{
public:
    using Reply = CampusServerDouble::Reply;
    using Request = CampusServerDouble::Request;
    using Person = SampleData::Person;

protected:
    CommandArea(SampleData &data, Post &post) : m_data(data), m_post(post) {}

    SampleData &m_data;
    Post &m_post;
};
