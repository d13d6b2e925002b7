#pragma once

#include "widgets/BaseViewController.h"

// The add-friend screen: people are found on the campus server by staff or student number or
// by name, and face-to-face adding starts here. (This first form shows the screen under its
// title bar; the search comes with the contacts work.)
class AddFriendViewController : public BaseViewController
{
    Q_OBJECT
public:
    explicit AddFriendViewController(QWidget *parent = nullptr);

    void viewDidLoad() override;
};
