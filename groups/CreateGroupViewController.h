#pragma once

#include "widgets/BaseViewController.h"

// The form on which a user founds a new group. (This first form shows the screen under its
// title bar; the form itself comes with the group work.)
class CreateGroupViewController : public BaseViewController
{
    Q_OBJECT
public:
    explicit CreateGroupViewController(QWidget *parent = nullptr);

    void viewDidLoad() override;
};
