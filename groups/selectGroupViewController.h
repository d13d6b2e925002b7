#pragma once

#include "data/store/Contact.h"
#include "platform/TableView.h"
#include "widgets/screen/BaseViewController.h"
#include "widgets/members/GroupSections.h"
#include "widgets/members/MemberList.h"
#include "widgets/members/UnitView.h"

#include <QList>

#include <memory>

class SearchBar;
namespace Ui {
class selectGroupViewBody;
}

// The group chooser of the member picking: the user's groups, or discussion
// groups, those the user manages first. A row opens the unit chooser on the group's
// members (the group itself is never picked); the search bar opens the member search;
// the strip shows the shared selection and its "完成" ends the picking.
class selectGroupViewController : public BaseViewController,
                                  public TableViewDataSource,
                                  public TableViewDelegate,
                                  public UnitViewDelegate
{
    Q_OBJECT
public:
    using GroupSection = ::GroupSection;

    explicit selectGroupViewController(QWidget *parent = nullptr);
    ~selectGroupViewController() override;

    // "Group" or "Chat": the rows of that organisation type are listed.
    void setGroupType(const QString &type) { m_GroupType = type; }
    QString GroupType() const { return m_GroupType; }
    void setSelectedContact(MemberSelection::Shared selected) { m_members.setSelection(std::move(selected)); }
    MemberSelection::Shared selectedContact() const { return m_members.selection(); }
    void setCreateType(const QString &type) { m_CreateType = type; }
    QString CreateType() const { return m_CreateType; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void refreshTableView();
    bool searchBarShouldBeginEditing();
    void extendCellTouched(UnitCell *cell) override;
    void unitDoneTouched(QAbstractButton *button) override;

    const QList<GroupSection> &groupData() const { return m_groupData; }
    TableView *tabGroup() const;
    SearchBar *searchGroup() const;
    UnitView *selectMemberList() const { return m_members.strip(); }

    int numberOfSectionsInTableView(TableView *table) override;
    int numberOfRowsInSection(TableView *table, int section) override;
    TableViewCell *cellForRowAtIndexPath(TableView *table, const IndexPath &indexPath) override;
    QString titleForHeaderInSection(TableView *table, int section) override;
    qreal heightForRowAtIndexPath(TableView *table, const IndexPath &indexPath) override;
    qreal heightForHeaderInSection(TableView *table, int section) override;
    qreal heightForFooterInSection(TableView *table, int section) override;
    void didSelectRowAtIndexPath(TableView *table, const IndexPath &indexPath) override;

private:
    bool isChat() const { return m_GroupType == QLatin1String("Chat"); }

    std::unique_ptr<Ui::selectGroupViewBody> m_ui;
    QWidget *m_body = nullptr;
    QString m_GroupType;
    MemberList m_members{MemberSelection::make()}; // the selection and its strip; the rows are groups
    QString m_CreateType;
    QList<GroupSection> m_groupData;
};
