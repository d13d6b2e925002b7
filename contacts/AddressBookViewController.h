#pragma once

#include "contacts/OnGroupClickListener.h"
#include "data/roads/CommandRoad.h"
#include "data/store/Contact.h"
#include "platform/TableView.h"
#include "widgets/screen/BaseViewController.h"
#include "widgets/members/MemberList.h"

#include <QSet>
#include <QStringList>

#include <optional>

class ChoiceDialog;
class QPushButton;
class SearchBar;

// The organisation unit screen of a member-picking drawer: the direct children of
// one unit of the local directory under pinyin index letters, with a name filter. The
// user ticks people (or units) across units, picked in the drawer's pane, and sends
// "createGrp" for a new group, or "addGrpMember" when a group was passed; the
// directory refresh follows an accepted send.
class AddressBookViewController : public BaseViewController,
                                  public TableViewDataSource,
                                  public TableViewDelegate,
                                  public OnGroupClickListener
{
    Q_OBJECT
public:
    static constexpr int kAddMembersAlertTag = 1012;
    static constexpr int kCreateGroupAlertTag = 1013;
    // The most members a group may have; the right button reads "取消" beyond it.
    static constexpr int kGroupLimit = 99;

    explicit AddressBookViewController(QWidget *parent = nullptr);

    void viewDidLoad() override;

    bool isCreateGroup() const { return m_isCreateGroup; }
    void setIsCreateGroup(bool creating) { m_isCreateGroup = creating; }
    // The group the picks are added to; none for a new group.
    const std::optional<Contact> &passOrgContact() const { return m_passOrgContact; }
    void setPassOrgContact(const Contact &group) { m_passOrgContact = group; }

    // Shows that unit (the pane's pick, or its switch with the unit shown).
    void onGroupClick(const QString &unitId) override;
    // The left button: opens the drawer's pane.
    void addressbookShowLeftView();
    // The right button: asks to add or create, or leaves.
    void addressbookShowRightView();
    void alertView(ChoiceDialog *alert, int buttonIndex);
    void addGroupMember();
    void createGroup();
    // Rebuilds the index of the unit shown, its rows filtered by the name key.
    void resortContactList(const QString &key);
    // The ids of a send: the ticked ids, the latest tick first, then the user's own id,
    // each followed by ",".
    QString memberText() const;
    // The right button's label for the picks made.
    QString rightButtonTitle() const;

    // The screen leaves only by its right button and its alerts; the right swipe
    // belongs to the drawer, which opens the pane.
    void btnBack() override;

    const std::optional<Contact> &curOrgContact() const { return m_curOrgContact; }
    const PinyinIndex &index() const { return m_members.index(); }
    QStringList keySortList() const { return m_members.index().keySortList; }
    // The picked ids, in the order they were ticked.
    QStringList selectedContact() const { return m_ticked; }
    bool isSelected(const QString &id) const { return m_selected.contains(id); }
    int passOrgChildCount() const { return m_passOrgChildCount; }
    QPushButton *rightBtn() const { return m_rightBtn; }
    QPushButton *leftBtn() const { return m_leftBtn; }
    TableView *addressTableview() const { return m_addressTableview; }
    SearchBar *searchBar() const { return m_searchBar; }

    int numberOfSectionsInTableView(TableView *table) override;
    int numberOfRowsInSection(TableView *table, int section) override;
    TableViewCell *cellForRowAtIndexPath(TableView *table, const IndexPath &indexPath) override;
    QStringList sectionIndexTitlesForTableView(TableView *table) override;
    qreal heightForRowAtIndexPath(TableView *table, const IndexPath &indexPath) override;
    void didSelectRowAtIndexPath(TableView *table, const IndexPath &indexPath) override;

private:
    void showUnit(const QString &unitId);
    // Founds the group or adds the members, then tells how it went.
    void send(CommandRoad road, const QString &failureText, const QString &successText, const QString &action);
    void showFailure(const QString &message);

    bool m_isCreateGroup = false;
    std::optional<Contact> m_passOrgContact;
    std::optional<Contact> m_curOrgContact;
    MemberList m_members; // the unit's rows; the ticks are ids of their own
    QStringList m_ticked;    // ids in the order of ticking
    QSet<QString> m_selected; // the same ids, for look-ups
    int m_passOrgChildCount = 0;
    QPushButton *m_leftBtn = nullptr;
    QPushButton *m_rightBtn = nullptr;
    SearchBar *m_searchBar = nullptr;
    TableView *m_addressTableview = nullptr;
};
