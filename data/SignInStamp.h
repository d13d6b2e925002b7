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

    // The same sign-in: the same user and generation (either may move on first).
    bool operator==(const SignInStamp &other) const { return generation == other.generation && userId == other.userId; }
    bool operator!=(const SignInStamp &other) const { return !(*this == other); }
};
