#pragma once

#include "data/store/Message.h"

// The listener of a request's detail screens (a friend request, a group invitation):
// told the request's message and whether the user accepted it, after the detail
// screen has left the stack. The verification inbox listens.
class OnOperateButtonClick
{
public:
    virtual ~OnOperateButtonClick() = default;
    virtual void onOperateButtonClick(const Message &message, bool acceptOrNot) = 0;
};
