#pragma once

#include "widgets/BaseViewController.h"

// The QR-code scan screen. (This first form shows the screen under its title bar; the camera
// reader and the "scan" command come with the contacts work.)
class ZbarReaderViewController : public BaseViewController
{
    Q_OBJECT
public:
    explicit ZbarReaderViewController(QWidget *parent = nullptr);

    void viewDidLoad() override;
};
