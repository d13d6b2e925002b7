#pragma once

#include "widgets/BaseViewController.h"

// The information screen of a group: "TYPE_GROUP_PUTONG" for a group the user
// belongs to (the chat's info button), "TYPE_GROUP_ORGANIZATION" for one found on
// the server. (Its body comes with the group screens.)
class GroupInfoViewController : public BaseViewController
{
    Q_OBJECT
public:
    explicit GroupInfoViewController(QWidget *parent = nullptr);

    QString groupid() const { return m_groupid; }
    void setGroupid(const QString &groupid) { m_groupid = groupid; }
    QString grouptype() const { return m_grouptype; }
    void setGrouptype(const QString &grouptype) { m_grouptype = grouptype; }

    void viewDidLoad() override;

private:
    QString m_groupid;
    QString m_grouptype;
};
