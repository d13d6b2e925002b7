#pragma once

#include "data/store/Contact.h"
#include "platform/TableView.h"
#include "widgets/BaseViewController.h"

#include <QList>

// The main drawer's left pane: the organisation units with their member counts, the
// user's own unit marked. In group-creation mode it serves the member pickers.
class AddressBookLeftViewController : public BaseViewController, public TableViewDataSource, public TableViewDelegate
{
    Q_OBJECT
public:
    explicit AddressBookLeftViewController(QWidget *parent = nullptr);

    void viewDidLoad() override;

    bool isCreatGroup() const { return m_isCreatGroup; }
    void setIsCreatGroup(bool creating) { m_isCreatGroup = creating; }
    // Re-reads the units with their counts, marks the user's unit and redraws.
    void refrshOrgData();

    QList<Contact> orgs() const { return m_orgs; }
    int selectedRow() const { return m_selected; }

    int numberOfRowsInSection(TableView *table, int section) override;
    TableViewCell *cellForRowAtIndexPath(TableView *table, const IndexPath &indexPath) override;

private:
    bool m_isCreatGroup = false;
    QList<Contact> m_orgs;
    int m_selected = -1;
    TableView *m_table = nullptr;
};
