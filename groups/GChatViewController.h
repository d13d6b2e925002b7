#pragma once

#include "data/store/Contact.h"
#include "platform/PopoverListView.h"
#include "platform/TableView.h"
#include "widgets/screen/BaseViewController.h"
#include "widgets/members/GroupSections.h"

#include <QList>
#include <QPointer>
#include <QStringList>

#include <memory>

class QPushButton;
class SearchBar;
namespace Ui {
class GroupChatView;
}

// The list of the user's groups ("5": those the user manages, then those the user
// joined) or discussion groups ("4"), read from the local directory each time the screen
// is shown, opened from the address-book tab's tiles. A row opens the group's chat; the
// title bar's popover founds a group or a discussion group, or scans a group's QR code;
// the search bar opens the people and group search.
class GChatViewController : public BaseViewController, public TableViewDataSource, public TableViewDelegate
{
    Q_OBJECT
public:
    using GroupSection = ::GroupSection;
    static constexpr int kGroupsTag = 1;
    static constexpr int kChatsTag = 4;
    static constexpr qreal kRowHeight = 65;
    static constexpr qreal kPopRowHeight = 40;

    explicit GChatViewController(QWidget *parent = nullptr);
    ~GChatViewController() override;

    // "5" groups, "4" discussion groups; set before the screen is shown.
    void setGChatType(const QString &type) { m_gChatType = type; }
    QString gChatType() const { return m_gChatType; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void refreshTableView();
    void refreshChatTableView();
    // The list this screen shows (groups or discussion groups), once its view is built.
    void refreshShownList();
    void showRightBtnView();
    void btnBack() override;
    // A row of the popover: 0 a group, 1 a discussion group, 2 the QR-code scan.
    void chooseCreateRow(int row);

    const QList<GroupSection> &groupData() const { return m_groupData; }
    const QList<Contact> &chatData() const { return m_chatData; }
    TableView *tabGroup() const;
    SearchBar *searchGroup() const;
    PopoverListView *popover() const { return m_popover; }
    QPushButton *rightButton() const { return m_rightButton; }
    QStringList sTitles() const { return m_sTitles; }

    int numberOfSectionsInTableView(TableView *table) override;
    int numberOfRowsInSection(TableView *table, int section) override;
    TableViewCell *cellForRowAtIndexPath(TableView *table, const IndexPath &indexPath) override;
    QString titleForHeaderInSection(TableView *table, int section) override;
    qreal heightForRowAtIndexPath(TableView *table, const IndexPath &indexPath) override;
    qreal heightForHeaderInSection(TableView *table, int section) override;
    qreal heightForFooterInSection(TableView *table, int section) override;
    void didSelectRowAtIndexPath(TableView *table, const IndexPath &indexPath) override;

private:
    bool isChats() const;
    bool isPopover(TableView *table) const;
    TableViewCell *popoverCell(const IndexPath &indexPath);

    std::unique_ptr<Ui::GroupChatView> m_ui;
    QWidget *m_body = nullptr;
    QString m_gChatType;
    QList<GroupSection> m_groupData;
    QList<Contact> m_chatData;
    QStringList m_sTitles;
    QStringList m_sPics;
    QPointer<PopoverListView> m_popover;
    QPushButton *m_rightButton = nullptr;
};
