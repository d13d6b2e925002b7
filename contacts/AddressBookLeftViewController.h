#pragma once

#include "contacts/OnGroupClickListener.h"
#include "data/store/Contact.h"
#include "platform/TableView.h"
#include "platform/ViewController.h"

#include <QList>
#include <QPointer>

class QPushButton;
class Switch;

// The directory drawer pane: the organisation units of the local directory that have
// members, each with its kind and member count, the picked unit highlighted, and the
// "显示未激活人员" switch that the unit screens follow. In the main drawer it is in
// browse mode, with the "创建群组" button that pushes a member-picking drawer; in such
// a drawer it is in create mode and tells its listener, the unit screen, what to show.
// Its view is built when its drawer first opens.
class AddressBookLeftViewController : public ViewController, public TableViewDataSource, public TableViewDelegate
{
    Q_OBJECT
public:
    explicit AddressBookLeftViewController(QWidget *parent = nullptr);

    void viewDidLoad() override;

    // Create mode; set before the view is built (browse mode when never set).
    bool isCreateGroup() const { return m_isCreateGroup; }
    void setIsCreateGroup(bool creating) { m_isCreateGroup = creating; }
    // The listener; it must be a QObject, and is forgotten when that object goes.
    OnGroupClickListener *groupdelegate() const;
    void setGroupdelegate(OnGroupClickListener *listener);

    // Browse mode: re-reads the units with their counts, highlights the user's own unit
    // and redraws. Create mode keeps the list it loaded when it was built.
    void refreshOrgData();
    // The create-group button: a new member-picking drawer on the main stack.
    void addGroupBtn();
    // The switch: stores "ON" or "OFF", has the listener rebuild its unit, closes.
    void activateSwitchBtn();

    QList<Contact> orglist() const { return m_orglist; }
    QString selectOrgID() const { return m_selectOrgID; }
    TableView *groupTableview() const { return m_groupTableview; }
    Switch *activateSwitch() const { return m_activateSwitchBtn; }
    QPushButton *createGroupButton() const { return m_createGroupButton; }

    int numberOfSectionsInTableView(TableView *table) override;
    int numberOfRowsInSection(TableView *table, int section) override;
    TableViewCell *cellForRowAtIndexPath(TableView *table, const IndexPath &indexPath) override;
    void didSelectRowAtIndexPath(TableView *table, const IndexPath &indexPath) override;

    // The kind of a unit by its id: "用户" (user groups), "官方" (official), or "系统".
    static QString kindOf(const QString &unitId);

    void drawerWillOpen() override;
    void drawerDidOpen() override;
    void drawerWillClose() override;
    void drawerDidClose() override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void closeDrawer();

    QList<Contact> m_orglist;
    QString m_selectOrgID;
    bool m_isCreateGroup = false;
    OnGroupClickListener *m_groupdelegate = nullptr;
    QPointer<QObject> m_groupdelegateObject;
    TableView *m_groupTableview = nullptr;
    Switch *m_activateSwitchBtn = nullptr;
    QPushButton *m_createGroupButton = nullptr;
    QWidget *m_bottomBar = nullptr;
};
