#pragma once

#include <QString>
#include <QtGlobal>

// The session a request was made in: the signed-in user and the sign-in it belongs to.
// Every change of the session user (sign-in, sign-out, a rebuilt store) moves the
// generation on, so a reply that comes back under another session can tell.
struct SessionStamp
{
    QString userId;
    quint64 generation = 0;
};
