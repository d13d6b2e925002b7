#pragma once

#include "platform/TableView.h"
#include "widgets/screen/BaseViewController.h"

#include <QVariantList>

class QPushButton;
class SearchBar;

// The screen "添加好友": people are found on the campus server by staff or student number
// or by name ("findUser") and open the friend detail screen, where a request can be
// sent; the button above the list leads to face-to-face adding.
class AddFriendViewController : public BaseViewController, public TableViewDataSource, public TableViewDelegate
{
    Q_OBJECT
public:
    static constexpr int kRowHeight = 64;

    explicit AddFriendViewController(QWidget *parent = nullptr);

    void viewDidLoad() override;

    // The keyboard's search key: the search.
    void searchBarSearchButtonClicked();
    // The face-to-face button.
    void addfriendbtn();

    SearchBar *searchBar() const { return m_searchBar; }
    TableView *searchInfoTableview() const { return m_table; }
    QPushButton *faceButton() const { return m_faceButton; }
    // The person records of the last successful search, in the server's order.
    const QVariantList &listArr() const { return m_listArr; }

    int numberOfRowsInSection(TableView *table, int section) override;
    TableViewCell *cellForRowAtIndexPath(TableView *table, const IndexPath &indexPath) override;
    qreal heightForRowAtIndexPath(TableView *table, const IndexPath &indexPath) override;
    void didSelectRowAtIndexPath(TableView *table, const IndexPath &indexPath) override;

private:
    SearchBar *m_searchBar = nullptr;
    QPushButton *m_faceButton = nullptr;
    TableView *m_table = nullptr;
    QVariantList m_listArr;
};
