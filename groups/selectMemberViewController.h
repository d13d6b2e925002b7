#pragma once

#include "data/store/Contact.h"
#include "platform/TableView.h"
#include "widgets/screen/BaseViewController.h"
#include "widgets/members/MemberList.h"
#include "widgets/members/UnitView.h"

#include <QList>
#include <QStringList>

#include <memory>

class SearchBar;
namespace Ui {
class selectMemberViewBody;
}

// The member picker, the first screen of the member picking: the user's circles
// as collapsible sections (groups, discussion groups, recent contacts and the
// directory's relation lists), people ticked into the selection shared with the
// screen that opened it, the selection in the strip below, and the other pickers
// one touch away: the group chooser for groups and discussion groups, the students
// list for "我辅导的学生", the member search from the search bar. The strip's "完成"
// ends the picking by the create type.
class selectMemberViewController : public BaseViewController,
                                   public TableViewDataSource,
                                   public TableViewDelegate,
                                   public UnitViewDelegate
{
    Q_OBJECT
public:
    // One section of the list.
    struct SectionRecord
    {
        QString Cellname; // caption
        QString CellKey;  // key: "Group", "Chat", "RecentlyContact" or a relation list
        QString CellPic;  // icon
        QList<Contact> Celllist;
    };
    static constexpr int kHeaderButtonTag = 100;  // + section: the header's button
    static constexpr int kIndicatorTag = 20000;   // + section: the header's marker

    explicit selectMemberViewController(QWidget *parent = nullptr);
    ~selectMemberViewController() override;

    void setSelectedContact(MemberSelection::Shared selected) { m_members.setSelection(std::move(selected)); }
    MemberSelection::Shared selectedContact() const { return m_members.selection(); }
    void setCreateType(const QString &type) { m_CreateType = type; }
    QString CreateType() const { return m_CreateType; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    // Rebuilds the sections from the store and reloads the table.
    void refreshTableView();
    // A section header's button: collapses an expanded section, opens the group
    // chooser or the students list, or expands.
    void doButton(int section);
    static bool containsContact(const MemberSelection &set, const Contact &contact) { return set.contains(contact); }
    // Opens the group chooser on groups (0) or discussion groups (1).
    void touchBtnAtIndex(int index);
    // The search bar opens the member search; no editing starts here.
    bool searchBarShouldBeginEditing();
    void extendCellTouched(UnitCell *cell) override;
    void unitDoneTouched(QAbstractButton *button) override;

    SearchBar *searchMember() const;
    TableView *tabContacts() const;
    UnitView *selectMemberList() const { return m_members.strip(); }
    QPushButton *doneButton() const { return selectMemberList() ? selectMemberList()->doneButton() : nullptr; }
    const QList<SectionRecord> &alldata() const { return m_alldata; }
    int nGroupCnt() const { return m_nGroupCnt; }
    QStringList selectedArr() const { return m_selectedArr; }
    static const QStringList &titles();
    static const QStringList &titleskey();
    static const QStringList &titlePic();

    int numberOfSectionsInTableView(TableView *table) override;
    int numberOfRowsInSection(TableView *table, int section) override;
    TableViewCell *cellForRowAtIndexPath(TableView *table, const IndexPath &indexPath) override;
    qreal heightForRowAtIndexPath(TableView *table, const IndexPath &indexPath) override;
    qreal heightForHeaderInSection(TableView *table, int section) override;
    qreal heightForFooterInSection(TableView *table, int section) override;
    QWidget *viewForHeaderInSection(TableView *table, int section) override;
    QWidget *viewForFooterInSection(TableView *table, int section) override;
    void didSelectRowAtIndexPath(TableView *table, const IndexPath &indexPath) override;

private:
    bool isExpanded(int section) const;

    std::unique_ptr<Ui::selectMemberViewBody> m_ui;
    QWidget *m_body = nullptr;
    MemberList m_members{MemberSelection::make()}; // the selection and its strip; the rows are the sections'
    QString m_CreateType;
    QList<SectionRecord> m_alldata;
    int m_nGroupCnt = 0;
    QStringList m_selectedArr;
};
