#pragma once

#include "widgets/BaseViewController.h"

class QLabel;

// The "me" tab: the user's name and number. (Its entries, editors and sign-out come
// with the me tab's own work.)
class PersonalCenterView : public BaseViewController
{
    Q_OBJECT
public:
    explicit PersonalCenterView(QWidget *parent = nullptr);

    void viewDidLoad() override;
    // Re-reads the user's name, type and number and redraws.
    void refreshTableView();

    QLabel *username() const { return m_username; }
    QLabel *studentnuber() const { return m_studentnuber; }

private:
    QLabel *m_username = nullptr;
    QLabel *m_studentnuber = nullptr;
};
