#pragma once

#include "widgets/BaseViewController.h"
#include "widgets/MemberSelection.h"

// The people of one relation list of the directory (in practice "InstruStudent", the
// students whom the signed-in teacher counsels), narrowed by grade, major and class or
// searched by name. With "SHOW_MYSTUDENT" it browses and opens chats; with
// "SELECT_MYSTUDENT" it picks people into the selection shared with the screen that
// opened it, and ends the road by its create type. (This first form shows the screen
// under its title bar; the lists come with the group-founding work.)
class ShowStudentViewController : public BaseViewController
{
    Q_OBJECT
public:
    explicit ShowStudentViewController(QWidget *parent = nullptr);

    void setSref_id(const QString &refId) { m_sref_id = refId; }
    QString sref_id() const { return m_sref_id; }
    void setMyStudentType(const QString &type) { m_myStudentType = type; }
    QString myStudentType() const { return m_myStudentType; }
    void setSelectedContact(MemberSelection::Shared selected) { m_selectedContact = std::move(selected); }
    MemberSelection::Shared selectedContact() const { return m_selectedContact; }
    void setCreateType(const QString &type) { m_createType = type; }
    QString createType() const { return m_createType; }

    void viewDidLoad() override;

private:
    QString m_sref_id;
    QString m_myStudentType;
    MemberSelection::Shared m_selectedContact;
    QString m_createType;
};
