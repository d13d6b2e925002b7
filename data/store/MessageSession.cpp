#include "data/store/MessageSession.h"

#include "data/store/StoreUser.h"

MessageSession &MessageSession::initWithData(const std::optional<QString> &sessId,
                                             const std::optional<QString> &sesType,
                                             const std::optional<QString> &oppositeId,
                                             const std::optional<QString> &title, const std::optional<QString> &text,
                                             const std::optional<QString> &sessionPic,
                                             const std::optional<QString> &isremind,
                                             const std::optional<QDateTime> &updateTime,
                                             const std::optional<QVariantMap> &otherInfo)
{
    setSess_id(sessId);
    setSessionType(sesType);
    setOppositeId(oppositeId);
    setTitle(title);
    setText(text);
    setSessionPic(sessionPic);
    setIsremind(isremind);
    setUpdate_time(updateTime);
    setOtherInfo(otherInfo ? jsonObjectText(*otherInfo) : QString());
    const bool ownSession = oppositeId && *oppositeId == StoreUser::userId();
    setBadgeNumber(ownSession ? 0 : 1);
    return *this;
}
