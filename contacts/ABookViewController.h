#pragma once

#include "widgets/BaseViewController.h"

class QLabel;

// The address-book tab. (Its relation lists come with the directory screens; for now it
// shows how many groups and discussion groups the directory holds.)
class ABookViewController : public BaseViewController
{
    Q_OBJECT
public:
    explicit ABookViewController(QWidget *parent = nullptr);

    void viewDidLoad() override;
    // Re-reads the groups and discussion groups and sets the two count labels.
    void refreshTableView();

    QLabel *groupCountLabel() const { return m_groups; }
    QLabel *chatCountLabel() const { return m_chats; }

private:
    QLabel *m_groups = nullptr;
    QLabel *m_chats = nullptr;
};
