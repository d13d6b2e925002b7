#pragma once

#include "widgets/BaseViewController.h"

#include <QVariantMap>

// The screen "用户详情": one person from a person record of the server, to whom the user
// sends a friend request, or whose request the verification inbox decides. (This first
// form shows the screen under its title bar; the details and the request come with the
// friends work.)
class FriendDetailViewController : public BaseViewController
{
    Q_OBJECT
public:
    explicit FriendDetailViewController(QWidget *parent = nullptr);

    // The person record ("userId", "userName", "type", "sex", "dept", "profName",
    // "className", "headImg", "friendRange").
    void setFriendInfoDic(const QVariantMap &record) { m_friendInfoDic = record; }
    QVariantMap friendInfoDic() const { return m_friendInfoDic; }

    void viewDidLoad() override;

private:
    QVariantMap m_friendInfoDic;
};
