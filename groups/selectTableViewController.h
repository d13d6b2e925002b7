#pragma once

#include "data/store/Contact.h"
#include "platform/TableView.h"
#include "widgets/screen/BaseViewController.h"
#include "widgets/members/MemberList.h"
#include "widgets/members/UnitView.h"

#include <QStringList>

#include <memory>

class SearchBar;
namespace Ui {
class selectTableViewBody;
}

// The unit chooser of the member picking: the members of one unit of the local
// directory (a group, a discussion group or an organisation unit, whose sub-units
// are rows too) under pinyin index letters, with a name filter. Ticks go into the
// selection shared along the picking; the strip shows it and its "完成" ends the picking.
class selectTableViewController : public BaseViewController,
                                  public TableViewDataSource,
                                  public TableViewDelegate,
                                  public UnitViewDelegate
{
    Q_OBJECT
public:
    explicit selectTableViewController(QWidget *parent = nullptr);
    ~selectTableViewController() override;

    // The unit whose members are listed (a copy: the opener's rows may go).
    void setCurOrgContact(const Contact &unit) { m_curOrgContact = unit; }
    const Contact &curOrgContact() const { return m_curOrgContact; }
    void setSelectedContact(MemberSelection::Shared selected) { m_members.setSelection(std::move(selected)); }
    MemberSelection::Shared selectedContact() const { return m_members.selection(); }
    void setCreateType(const QString &type) { m_CreateType = type; }
    QString CreateType() const { return m_CreateType; }

    // Opens the chooser on the unit's members, on the main stack, animated, on the
    // picking's selection and create type.
    static void openOn(const Contact &unit, MemberSelection::Shared selection, const QString &createType);

    void viewDidLoad() override;
    // Rebuilds the index of the unit's members whose names hold the key.
    void resortContactList(const QString &key);
    static bool containsContact(const MemberSelection &set, const Contact &contact) { return set.contains(contact); }
    void extendCellTouched(UnitCell *cell) override;
    void unitDoneTouched(QAbstractButton *button) override;
    // Back keeps the ticks and has the tabs reload when the main screen shows again.
    void btnBack() override;

    const PinyinIndex &index() const { return m_members.index(); }
    QStringList keySortList() const { return m_members.index().keySortList; }
    TableView *tabMember() const;
    SearchBar *searchMember() const;
    UnitView *selectMemberList() const { return m_members.strip(); }

    int numberOfSectionsInTableView(TableView *table) override;
    int numberOfRowsInSection(TableView *table, int section) override;
    TableViewCell *cellForRowAtIndexPath(TableView *table, const IndexPath &indexPath) override;
    QString titleForHeaderInSection(TableView *table, int section) override;
    QStringList sectionIndexTitlesForTableView(TableView *table) override;
    qreal heightForRowAtIndexPath(TableView *table, const IndexPath &indexPath) override;
    qreal heightForHeaderInSection(TableView *table, int section) override;
    qreal heightForFooterInSection(TableView *table, int section) override;
    void didSelectRowAtIndexPath(TableView *table, const IndexPath &indexPath) override;

private:
    std::unique_ptr<Ui::selectTableViewBody> m_ui;
    QWidget *m_body = nullptr;
    Contact m_curOrgContact;
    MemberList m_members{MemberSelection::make()};
    QString m_CreateType;
};
