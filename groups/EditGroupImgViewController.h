#pragma once

#include "widgets/BaseViewController.h"

// The editor of an ordinary group's name and head image, opened by the group's
// creator from the group's information screen with the group's id. (This form shows
// the screen with the group's name; the edits come with the editor itself.)
class EditGroupImgViewController : public BaseViewController
{
    Q_OBJECT
public:
    explicit EditGroupImgViewController(QWidget *parent = nullptr);

    QString groupId() const { return m_groupId; }
    void setGroupId(const QString &groupId) { m_groupId = groupId; }

    void viewDidLoad() override;

private:
    QString m_groupId;
};
