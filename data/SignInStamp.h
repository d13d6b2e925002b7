#pragma once

#include <QString>
#include <QtGlobal>

// The sign-in a request was made in: the signed-in user and the generation of the
// sign-in. Every change of the signed-in user (sign-in, sign-out, a rebuilt store) moves
// the generation on, so a reply that comes back under another sign-in can tell.
struct SignInStamp
{
    QString userId;
    quint64 generation = 0;
};
