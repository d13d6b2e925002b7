#include "groups/GroupDetailController.h"

#include "data/store/ContactDao.h"
#include "platform/PlainLabel.h"

GroupDetailController::GroupDetailController(QWidget *parent)
    : BaseViewController(parent)
{ }

void GroupDetailController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    setStyleSheet(QStringLiteral("GroupDetailController { background: white; }"));
    const std::optional<Contact> group = ContactDao::getContactById(m_groupid);
    addTitleBarWithBackBtn(group ? group->mNAME().value_or(QString()) : QString(), true);
    PlainText::apply(lableTitle());
}
