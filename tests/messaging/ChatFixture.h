/*
 * Seeds the data layer and opens chats against it. A test typically signs a user in, stores the
 * people, groups or accounts it needs, builds a map with record() and hands it to take(), which
 * passes it through MessageIntake. openChat() then puts a controller on the stack. The signed-in
 * user and the stored rows live outside this namespace, so these helpers share state through
 * DataEngine and the DAOs, not through arguments.
 */
#pragma once

// Helpers of the chat tests: the main drawer's stack to push the chat onto, the
// signed-in user, and builders for directory rows, accounts, sessions and messages.

#include "base/DatePlugins.h"
#include "data/DataEngine.h"
#include "data/store/ContactDao.h"
#include "data/store/MessageDao.h"
#include "data/store/MessageIntake.h"
#include "data/store/MessageSessionDao.h"
#include "data/store/PublicAccountDao.h"
#include "messaging/ChatInputBar.h"
#include "messaging/MessageViewController.h"
#include "server-double/CampusServerDouble.h"
#include "support/ScreenFixture.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QtTest>

#include <functional>

namespace ChatFixture {

inline const QString kUser = QStringLiteral("u2021010001");
inline const QString kPeer = QStringLiteral("u2021010002");
inline const QString kAccount = QStringLiteral("PUB_jwtz");
inline const QString kQuietAccount = QStringLiteral("PUB_xyzn");

// The chats go onto the screen tests' stack of screens.
using Stack = ScreenFixture::Stack;

// Pushes a chat set up by `configure` and returns it once its view has loaded.
inline MessageViewController *openChat(Stack &stack, const std::function<void(MessageViewController *)> &configure)
{
    // configure runs before the push and the view load, so whatever it sets is already in place
    // when loading starts. It must not rely on a loaded view.
    auto *chat = new MessageViewController;
    configure(chat);
    stack.push(chat);
    chat->loadViewIfNeeded();
    return chat;
}

inline void signIn(const QString &userId = kUser)
{
    DataEngine::getInstance()->setUserId(userId);
}

inline QVariantMap sessInfo(const QString &type, const QString &messtype, const QString &pk, const QString &id)
{
    return QVariantMap{{QStringLiteral("sessionType"), type}, {QStringLiteral("messtype"), messtype},
                       {QStringLiteral("record_DB_ID"), pk}, {QStringLiteral("recordID"), id}};
}

inline void storePerson(const QString &id, const QString &name, const QString &unit = QStringLiteral("xyu_cs"))
{
    // A failed QVERIFY returns from this helper only; the calling test carries on unless it checks
    // for the failure itself. PK_ID joins unit and id, so kPeer with the default unit gets
    // "xyu_cs_u2021010002", and the same person in another unit gets a different key.
    QVERIFY(ContactDao::updateDBWithSQLiteStatement(
        QVariantList{QVariantMap{{"PK_ID", unit + "_" + id}, {"ID", id}, {"NAME", name}, {"REF_ID", unit},
                                 {"TYPE", "S"}, {"OPERATE", "U"}, {"IS_ACTIVATED", "1"}, {"HEAD_IMG", "/head/" + id + ".png"}}},
        false));
}

inline void storeGroup(const QString &id, const QString &name, const QString &activated = QStringLiteral("1"))
{
    // Unlike a person's row, a group's uses the bare id as both PK_ID and ID.
    QVERIFY(ContactDao::updateDBWithSQLiteStatement(
        QVariantList{QVariantMap{{"PK_ID", id}, {"ID", id}, {"NAME", name}, {"REF_ID", "usergrp"}, {"TYPE", "O"},
                                 {"OPERATE", "U"}, {"IS_ACTIVATED", activated}, {"ORG_TYPE", "Group"}}},
        false));
}

inline void storeAccount(const QString &appId, const QString &name, const QString &disableChat = QStringLiteral("0"))
{
    QVERIFY(PublicAccountDao::insertPublicAccount(QVariantMap{{"appId", appId}, {"appName", name},
                                                              {"headImg", "/app/" + appId + ".png"},
                                                              {"disableChat", disableChat}, {"subscribeStatus", "1"}}));
}

inline QString wireTime(const QDateTime &time)
{
    return DatePlugins::stringFromDateDB(time);
}

// A message record between the user and `peer` (or from an account), as pushed.
inline QVariantMap record(const QString &id, const QString &sender, const QString &receiver, const QVariantMap &extra,
                          const QDateTime &time)
{
    // These are defaults for a text message; senderId and receiverId set its direction.
    QVariantMap content{{"messageType", "p2p"}, {"mediaType", "text"}, {"senderId", sender},
                        {"receiverId", receiver}, {"text", "你好"}, {"sendTime", wireTime(time)}};
    // insert() replaces an existing key, so extra wins over the defaults: {"mediaType", "image"}
    // changes the type but leaves "text" in place unless that is overridden too.
    for (auto it = extra.cbegin(); it != extra.cend(); ++it)
        content.insert(it.key(), it.value());
    // update_time always comes from time, so a sendTime given in extra makes the two differ.
    return QVariantMap{{"id", id}, {"update_time", wireTime(time)}, {"content", content}};
}

inline std::optional<Message> take(const QVariantMap &record)
{
    return MessageIntake::updateDBWithSQLiteStatement(record);
}

inline QDateTime base()
{
    // A fixed local start time keeps message times repeatable; offsets such as base().addSecs(60)
    // give a known order.
    return QDateTime(QDate(2024, 9, 2), QTime(8, 0), Qt::LocalTime);
}

} // namespace ChatFixture
