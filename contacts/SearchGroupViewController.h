#pragma once

#include "data/store/Contact.h"
#include "platform/TableView.h"
#include "widgets/screen/BaseViewController.h"

#include <QList>
#include <QVariantList>

#include <memory>

class LayoutConstraint;
class LoadMoreFooter;
class QLineEdit;
class SearchBar;
namespace Ui {
class SearchGroupViewBody;
}

// The screen "通讯录搜索": as the user types it finds people ("用户") and units and
// groups ("群组") in the local directory by name; when nothing local matches it offers
// two rows that search the campus server for people ("findUser") or for groups
// ("searchGrp", a page at a time with the pull-up footer). Exactly one of its three
// lists shows at a time: the local results, the server's groups or its people.
class SearchGroupViewController : public BaseViewController, public TableViewDataSource, public TableViewDelegate
{
    Q_OBJECT
public:
    // One section of the local results.
    struct ResultSection
    {
        QString name;        // "用户" or "群组"
        QList<Contact> list; // never empty
    };
    enum ListTag { LocalList = 1, GroupList = 2, PeopleList = 3 };

    static constexpr int kPageSize = 10;

    explicit SearchGroupViewController(QWidget *parent = nullptr);
    ~SearchGroupViewController() override;

    void viewDidLoad() override;

    // The search field's text changed (the user's edits).
    void searchBarTextDidChange(const QString &text);
    // The keyboard's search key: the keyboard closes.
    void searchBarSearchButtonClicked();
    // The local search: live rows whose name holds the key, taken literally, one per ID;
    // people first, then units and groups. An empty key finds nothing.
    static QList<ResultSection> searchGroupList(const QString &key);
    // The server searches of the two action rows.
    void FindStrangerUser();
    void FindStrangerGrp();
    // The footer's action: the next page of groups.
    void OrganizationfooterRefresh();
    // The keyboard's height now, or 0 when it goes: the lists end above it.
    void keyboardWillShow(int height);
    void keyboardWillHide();
    // The notice of this screen: no picture, 210 points below the centre, 1.5 s.
    void showAlertHUD(const QString &text) override;

    const QList<ResultSection> &searchArr() const { return m_searchArr; }
    const QVariantList &strangerGrpArr() const { return m_strangerGrpArr; }
    const QVariantList &strangerUserArr() const { return m_strangerUserArr; }
    bool bEditing() const { return m_bEditing; }
    QString sSearchKey() const { return m_sSearchKey; }
    qint64 organizationPageNo() const { return m_organizationPageNo; }
    SearchBar *searchbar() const;
    QLineEdit *searchField() const;
    TableView *tablistview() const;
    TableView *tablestragegrp() const;
    TableView *tablestrageuser() const;
    LoadMoreFooter *refreshOrganizationFooterView() const { return m_footer; }
    LayoutConstraint *tablelistbottom() const { return m_tablelistbottom; }
    // The list shown now.
    ListTag shownList() const { return m_shown; }

    int numberOfSectionsInTableView(TableView *table) override;
    int numberOfRowsInSection(TableView *table, int section) override;
    TableViewCell *cellForRowAtIndexPath(TableView *table, const IndexPath &indexPath) override;
    qreal heightForRowAtIndexPath(TableView *table, const IndexPath &indexPath) override;
    qreal heightForHeaderInSection(TableView *table, int section) override;
    qreal heightForFooterInSection(TableView *table, int section) override;
    QWidget *viewForHeaderInSection(TableView *table, int section) override;
    void didSelectRowAtIndexPath(TableView *table, const IndexPath &indexPath) override;

private:
    void showList(ListTag tag);
    void placeLists();
    void loadGroupPage(bool withFooter);
    void openLocalRow(const Contact &row);
    static int tagOf(const TableView *table);

    std::unique_ptr<Ui::SearchGroupViewBody> m_ui;
    QList<ResultSection> m_searchArr;
    QVariantList m_strangerGrpArr;
    QVariantList m_strangerUserArr;
    bool m_bEditing = false;
    QString m_sSearchKey;
    LoadMoreFooter *m_footer = nullptr;
    qint64 m_organizationPageNo = 1;
    int m_pageSize = kPageSize;
    LayoutConstraint *m_tablelistbottom = nullptr;
    LayoutConstraint *m_tbstrangegrpbtm = nullptr;
    LayoutConstraint *m_tbstrangeusrbtm = nullptr;
    ListTag m_shown = LocalList;
    bool m_pageRequestOut = false; // a "searchGrp" page is on its way
    int m_groupSearch = 0;         // counts group searches; a reply of an earlier one is dropped
};
