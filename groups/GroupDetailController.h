#pragma once

#include "widgets/BaseViewController.h"

// The detail screen of a group a user made ("usergrp" in its id), opened by the
// chat's info button with the group's id. (Its members, QR code and commands come
// with the group screens; for now it shows the group's name.)
class GroupDetailController : public BaseViewController
{
    Q_OBJECT
public:
    explicit GroupDetailController(QWidget *parent = nullptr);

    QString groupid() const { return m_groupid; }
    void setGroupid(const QString &groupid) { m_groupid = groupid; }

    void viewDidLoad() override;

private:
    QString m_groupid;
};
