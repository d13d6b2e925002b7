#pragma once

#include "data/store/Contact.h"
#include "platform/TableView.h"
#include "widgets/screen/BaseViewController.h"

#include <optional>

// "群组成员": the members of a group as the local directory holds them, one row of
// head image and name each, in the store's order. Nothing is sent to the server and
// rows take no action.
class GroupPeopleInfoController : public BaseViewController, public TableViewDataSource, public TableViewDelegate
{
    Q_OBJECT
public:
    static constexpr qreal kRowHeight = 50;

    explicit GroupPeopleInfoController(QWidget *parent = nullptr);

    QString orgId() const { return m_orgId; }
    // The group whose members are listed; set before the screen is shown.
    void setOrgId(const QString &orgId) { m_orgId = orgId; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    const std::optional<Contact> &curOrgContact() const { return m_curOrgContact; }
    const QList<Contact> &orgContactList() const { return m_orgContactList; }
    TableView *addressTableview() const { return m_addressTableview; }

    // Reads the members again and shows them.
    void reloadMembers();

    int numberOfRowsInSection(TableView *table, int section) override;
    TableViewCell *cellForRowAtIndexPath(TableView *table, const IndexPath &indexPath) override;
    qreal heightForRowAtIndexPath(TableView *table, const IndexPath &indexPath) override;

private:
    QString m_orgId;
    std::optional<Contact> m_curOrgContact;
    QList<Contact> m_orgContactList;
    TableView *m_addressTableview = nullptr;
};
