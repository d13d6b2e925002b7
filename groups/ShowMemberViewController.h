#pragma once

#include "data/store/Contact.h"
#include "platform/TableView.h"
#include "widgets/screen/BaseViewController.h"
#include "widgets/members/MemberList.h"

#include <QList>
#include <QStringList>

#include <memory>
#include <optional>

class LayoutConstraint;
class SearchBar;
namespace Ui {
class ShowMemberViewBody;
}

// People of a group, in one of two modes set before the screen loads:
//   "SHOWUSER"  the group's members from the local directory, under pinyin index
//               letters with a name search, titled with the group's name (which
//               follows a rename settled or found meanwhile); a tap opens a chat with
//               the member, and the user's own row leads back to the main screen's
//               "我" tab;
//   any other   a plain list of the people handed over ("管理员"); a tap opens the
//               person's profile.
class ShowMemberViewController : public BaseViewController, public TableViewDataSource, public TableViewDelegate
{
    Q_OBJECT
public:
    static inline const QString kShowUser = QStringLiteral("SHOWUSER");
    static inline const QString kShowAdmin = QStringLiteral("SHOW_ADMIN");

    explicit ShowMemberViewController(QWidget *parent = nullptr);
    ~ShowMemberViewController() override;

    void setCreateType(const QString &type) { m_CreateType = type; }
    QString CreateType() const { return m_CreateType; }
    // The group whose members "SHOWUSER" lists (a copy; none lists nobody).
    void setCurOrgContact(const std::optional<Contact> &group) { m_curOrgContact = group; }
    const std::optional<Contact> &curOrgContact() const { return m_curOrgContact; }
    void setGroupuserlist(const QList<Contact> &people) { m_groupuserlist = people; }
    const QList<Contact> &groupuserlist() const { return m_groupuserlist; }

    void viewDidLoad() override;
    // Rebuilds the index of the group's members whose names hold the text (taken literally).
    void resortContactList(const QString &text);

    bool isShowUser() const { return m_CreateType == kShowUser; }
    const PinyinIndex &index() const { return m_members.index(); }
    QStringList keySortList() const { return m_members.index().keySortList; }
    TableView *tabMember() const;
    SearchBar *searchMember() const;
    LayoutConstraint *tabTopConstraint() const { return m_tabTopConstraint; }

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
    const Contact *rowAt(const IndexPath &indexPath) const;
    // "SHOWUSER": the title, the group's name as every screen shows it (GroupSteps::nameOf).
    QString groupName() const;

    std::unique_ptr<Ui::ShowMemberViewBody> m_ui;
    QWidget *m_body = nullptr;
    LayoutConstraint *m_tabTopConstraint = nullptr;
    QString m_CreateType;
    std::optional<Contact> m_curOrgContact;
    QList<Contact> m_groupuserlist;
    MemberList m_members; // "SHOWUSER": the group's members; nobody is ticked
};
