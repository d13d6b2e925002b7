#pragma once

#include "data/store/Contact.h"
#include "platform/TableView.h"
#include "widgets/screen/BaseViewController.h"

#include <QList>
#include <QStringList>

#include <memory>

class QLabel;
class SearchBar;
namespace Ui {
class AddressBookHomeView;
}

// The address-book tab: three tiles (my groups, my discussion groups, the phone's
// contacts), a search bar that leads to the search screen, and the user's relation lists
// of the local directory as collapsible sections. A person opens a one-to-one chat; the
// header of the students the user counsels opens the students list instead of expanding.
// It reads only the store, and rebuilds itself whenever it is shown and whenever a
// session write posts "PUBLIC_ATTENTION_BROADCAST".
class ABookViewController : public BaseViewController, public TableViewDataSource, public TableViewDelegate
{
    Q_OBJECT
public:
    // One section: a relation list with at least one member.
    struct Section
    {
        QString Cellname;         // the section label
        QString CellKey;          // the relation key (the REF_ID the members are filed under)
        QString CellPic;          // the icon's picture
        QList<Contact> Celllist;  // the members, never empty
    };

    static constexpr int kHeaderButtonTagBase = 100;
    static constexpr int kHeaderHeight = 50;
    static constexpr int kFooterHeight = 12;
    static constexpr int kRowHeight = 50;

    explicit ABookViewController(QWidget *parent = nullptr);
    ~ABookViewController() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    // Rebuilds the sections and the two tile counts from the store and reloads the table;
    // before the view loads, nothing (the view reads them when it loads).
    void refreshTableView();

    // The tiles' actions.
    void onClickGrpImg();
    void onClickChatImg();
    void onClickMobileImg();
    // A section header's button (its tag is 100 + the section).
    void doButton(int tag);
    // Touching the search bar opens the search screen; the bar itself never edits.
    bool searchBarShouldBeginEditing();

    // The relation table: keys, labels and icons, in section order.
    static const QStringList &relationKeys();
    static const QStringList &relationTitles();
    static const QStringList &relationPictures();

    const QList<Section> &alldata() const { return m_alldata; }
    const QList<Contact> &groupdata() const { return m_groupdata; }
    const QList<Contact> &chatdata() const { return m_chatdata; }
    // The expanded sections, by position in the table, in decimal.
    const QStringList &selectedArr() const { return m_selectedArr; }
    QLabel *GrpLabel() const { return m_grpLabel; }
    QLabel *ChatLabel() const { return m_chatLabel; }
    TableView *frequentlyTable() const;
    SearchBar *searchLinkman() const;
    QWidget *GrpView() const;
    QWidget *ChatView() const;
    QWidget *MobileAdress() const;
    QWidget *headview() const;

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
    void dressTile(QWidget *tile, const QColor &background, const QString &icon, const QRect &iconFrame,
                   QLabel **label, void (ABookViewController::*handler)());
    void showCounts();
    bool isExpanded(int section) const;
    void scheduleRefresh();

    std::unique_ptr<Ui::AddressBookHomeView> m_ui;
    QWidget *m_content = nullptr;
    QList<Section> m_alldata;
    QLabel *m_grpLabel = nullptr;
    QList<Contact> m_groupdata;
    QLabel *m_chatLabel = nullptr;
    QList<Contact> m_chatdata;
    QStringList m_selectedArr;
    bool m_refreshPosted = false;
};
