#pragma once

#include "widgets/BaseViewController.h"

// The list of the user's groups ("5") or discussion groups ("4"), opened from the
// address-book tab's tiles. (This first form shows the screen under its title bar; the
// lists come with the group work.)
class GChatViewController : public BaseViewController
{
    Q_OBJECT
public:
    explicit GChatViewController(QWidget *parent = nullptr);

    // "5" groups, "4" discussion groups; set before the screen is shown.
    void setGChatType(const QString &type) { m_gChatType = type; }
    QString gChatType() const { return m_gChatType; }

    void viewDidLoad() override;

private:
    QString m_gChatType;
};
