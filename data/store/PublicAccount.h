/*
 * Carries one account between the store and its callers: PublicAccountDao fills it from a row by
 * column name and turns it back into bound values. The bool helpers keep no state of their own;
 * they read and write the same texts that the properties hold.
 */
#pragma once

#include "data/store/ORMRecord.h"

#include <QMetaType>

// One public account or web application, a row of table "publicaccount".
// The flags are the texts "1" and "0"; none reads as NO.
class PublicAccount : public ORMRecord
{
    // OTHER_INFO and UPDATE_TIME are set through the base record, so they are not repeated here.
    ORM_TEXT_PROPERTY(appId, setAppId)
    ORM_TEXT_PROPERTY(appName, setAppName)
    ORM_TEXT_PROPERTY(type, setType)
    ORM_TEXT_PROPERTY(sort, setSort)
    ORM_TEXT_PROPERTY(qp, setQp)
    ORM_TEXT_PROPERTY(initialWord, setInitialWord)
    ORM_TEXT_PROPERTY(funcDesc, setFuncDesc)
    ORM_TEXT_PROPERTY(headImg, setHeadImg)
    ORM_TEXT_PROPERTY(subscribeStatus, setSubscribeStatus)
    ORM_TEXT_PROPERTY(isRecommend, setIsRecommend)
    ORM_TEXT_PROPERTY(isReceive, setIsReceive)
    ORM_TEXT_PROPERTY(disableChat, setDisableChat)
    ORM_TEXT_PROPERTY(isBasic, setIsBasic)
    ORM_TEXT_PROPERTY(isBanner, setIsBanner)
    ORM_TEXT_PROPERTY(appType, setAppType)
    ORM_TEXT_PROPERTY(isHome, setIsHome)
    ORM_TEXT_PROPERTY(userSort, setUserSort)

public:
    // Any text but exactly "1", such as "true" or "01", reads as no.
    bool isHomeApp() const { return isHome() == QStringLiteral("1"); }
    bool isSubscribeStatus() const { return subscribeStatus() == QStringLiteral("1"); }
    bool isReceiveMessage() const { return isReceive() == QStringLiteral("1"); }
    void setIsHomeApp(bool yes) { setIsHome(flagText(yes)); }
    void setPublicSubscribeStatus(bool yes) { setSubscribeStatus(flagText(yes)); }
    void setPublicIsReceive(bool yes) { setIsReceive(flagText(yes)); }

private:
    // Writes the same "1" that the getters and the DAO's queries compare with.
    static QString flagText(bool yes) { return yes ? QStringLiteral("1") : QStringLiteral("0"); }
};

Q_DECLARE_METATYPE(PublicAccount)
