#pragma once

#include "data/store/Contact.h"
#include "platform/TableView.h"
#include "widgets/BaseViewController.h"

#include <QList>

#include <memory>

class ChoiceDialog;
class QPushButton;

// The member picker: the user ticks people into a selection shared with the screen
// that opened it, and "完成" ends the road by the create type: "CREATECHAT" founds a
// discussion group of the picked people with "createGrp"; "CREATEGROUP" and
// "ADDGROUP" return to the form or group screen, which reads the shared selection.
// (This first form lists the people of the user's relation lists; the collapsible
// circles, the member strip and the other pickers come with the group work.)
class selectMemberViewController : public BaseViewController, public TableViewDataSource, public TableViewDelegate
{
    Q_OBJECT
public:
    // The opener's selection, shared with the picker; identity is the contact's mID.
    using ContactSet = std::shared_ptr<QList<Contact>>;
    static constexpr int kMinChatMembers = 2;
    static constexpr int kMaxChatMembers = 200;

    explicit selectMemberViewController(QWidget *parent = nullptr);
    ~selectMemberViewController() override;

    void setSelectedContact(ContactSet selected) { m_selectedContact = std::move(selected); }
    ContactSet selectedContact() const { return m_selectedContact; }
    void setCreateType(const QString &type) { m_CreateType = type; }
    QString CreateType() const { return m_CreateType; }

    void viewDidLoad() override;
    void refreshTableView();
    static bool containsContact(const QList<Contact> &set, const Contact &contact);
    // The done button: completes the road by the create type.
    void unitDoneTouched();
    void alertView(ChoiceDialog *alert, int buttonIndex);
    // "createGrp"'s "userIds": the picked ids, the last picked first, then the own id,
    // each followed by ",".
    static QString userIdsText(const QList<Contact> &set, const QString &ownId);

    QList<Contact> people() const { return m_people; }
    TableView *tabContacts() const { return m_table; }
    QPushButton *doneButton() const { return m_done; }

    int numberOfRowsInSection(TableView *table, int section) override;
    TableViewCell *cellForRowAtIndexPath(TableView *table, const IndexPath &indexPath) override;
    qreal heightForRowAtIndexPath(TableView *table, const IndexPath &indexPath) override;
    void didSelectRowAtIndexPath(TableView *table, const IndexPath &indexPath) override;

private:
    void createChat();
    void popBackTo(const char *className);

    ContactSet m_selectedContact = std::make_shared<QList<Contact>>();
    QString m_CreateType;
    QList<Contact> m_people;
    TableView *m_table = nullptr;
    QPushButton *m_done = nullptr;
};
