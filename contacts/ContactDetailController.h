#pragma once

#include "widgets/BaseViewController.h"

// A person's profile ("个人资料"), fetched by user id. typeContact says who opened it:
// "1" a chat's info button, "2" a group's member list. (Its body comes with the
// friends screens.)
class ContactDetailController : public BaseViewController
{
    Q_OBJECT
public:
    explicit ContactDetailController(QWidget *parent = nullptr);

    QString contactId() const { return m_contactId; }
    void setContactId(const QString &contactId) { m_contactId = contactId; }
    QString typeContact() const { return m_typeContact; }
    void setTypeContact(const QString &typeContact) { m_typeContact = typeContact; }

    void viewDidLoad() override;

private:
    QString m_contactId;
    QString m_typeContact;
};
