#include "groups/EditGroupImgViewController.h"

#include "data/store/ContactDao.h"
#include "platform/PlainLabel.h"

EditGroupImgViewController::EditGroupImgViewController(QWidget *parent)
    : BaseViewController(parent)
{ }

void EditGroupImgViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    setStyleSheet(QStringLiteral("EditGroupImgViewController { background: white; }"));
    const std::optional<Contact> group = ContactDao::getContactById(m_groupId);
    addTitleBarWithBackBtn(group ? group->mNAME().value_or(QString()) : QString(), true);
    PlainText::apply(lableTitle());
}
