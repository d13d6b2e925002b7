#pragma once

#include <QChar>
#include <QList>
#include <QString>

#include <utility>

// The user ids a sign-in refuses, each with its row name: a user id names the user's
// folder (the store, the files), so an id that leads out of the documents folder,
// names the folder itself or its parent, or cuts the path short is never taken.
inline QList<std::pair<const char *, QString>> unsafeUserIds()
{
    return {
        {"parent path", QStringLiteral("../../etc")},
        {"slash", QStringLiteral("a/b")},
        {"backslash", QStringLiteral("a\\b")},
        {"dot", QStringLiteral(".")},
        {"dot dot", QStringLiteral("..")},
        {"nul", QStringLiteral("a") + QChar(0) + QStringLiteral("b")},
    };
}
