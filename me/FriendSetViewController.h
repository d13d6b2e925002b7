#pragma once

#include "widgets/screen/BaseViewController.h"

class QPushButton;
class Switch;

// "好友设置": whether teachers and/or students may add the user as a friend, sent
// with "updateFriendConfig" ("TS", "T", "S" or empty text) and kept in
// "LOGIN_USER_FRIEDNRANG".
class FriendSetViewController : public BaseViewController
{
    Q_OBJECT
public:
    explicit FriendSetViewController(QWidget *parent = nullptr);

    void viewDidLoad() override;
    void submitBtn();

    static QString rangeFor(bool teachers, bool students);
    static void switchesFor(const QString &range, bool *teachers, bool *students);

    Switch *allowTeacherSwitchBtn() const { return m_teacher; }
    Switch *allowStudentSwitchBtn() const { return m_student; }
    QPushButton *submitButton() const { return m_submit; }

private:
    Switch *m_teacher = nullptr;
    Switch *m_student = nullptr;
    QPushButton *m_submit = nullptr;
};
