#pragma once

#include "data/store/DataDict.h"
#include "data/store/PublicAccount.h"
#include "platform/TableView.h"
#include "public/PublicAccountCell.h"
#include "widgets/screen/BaseViewController.h"

#include <QColor>
#include <QList>
#include <QString>

class QLineEdit;
class QPushButton;
class SearchBar;

// The one list screen of public accounts and web applications. Its kind, set before
// its view is built, says what it lists: "0" the recommended accounts, "1" one row per
// category, "2" the user's apps (the apps tab), "3" a search over every stored account,
// "4" the accounts of one category. Each account row carries the row button: follow
// the account, or (in the user's apps) put a followed one on the home page or take it
// off; elsewhere a followed account's button opens it as its row does. A row opens the
// web application, the account's chat, or the detail of an account not followed.
class PublicListController : public BaseViewController,
                             public TableViewDataSource,
                             public TableViewDelegate,
                             public PublicAccountCellDelegate
{
    Q_OBJECT
public:
    // The row button's look for an account in a list kind.
    struct ButtonLook
    {
        QString title;
        QColor background;
        QColor titleColor;
        bool enabled = true;
    };

    explicit PublicListController(QWidget *parent = nullptr);
    ~PublicListController() override;

    QString kindType() const { return m_kindType; }
    void setKindType(const QString &kind) { m_kindType = kind; }
    const QList<DataDict> &appType() const { return m_appType; }
    // The sections: each entry's dictdataValue titles it and its otherArray holds its
    // accounts. The owner reloads appListTable after a later change.
    void setAppType(const QList<DataDict> &sections) { m_appType = sections; }
    QString title() const { return m_title; }
    void setTitle(const QString &title) { m_title = title; }
    TableView *appListTable() const { return m_appListTable; }
    SearchBar *searchBar() const { return m_searchBar; }
    QLineEdit *searchField() const;
    QString sSearchKey() const { return m_sSearchKey; }

    void viewDidLoad() override;
    // Reloads the table when the view is built; does nothing before.
    void reloadList();

    // "我的应用" (followed, "1") then "未关注应用" ("0"), each only when it has accounts;
    // other states fall in neither; the accounts keep their order.
    static QList<DataDict> subscriptionGrouping(const QList<PublicAccount> &accounts);
    // The sections become the grouping of the stored accounts whose name or
    // description holds the key (taken literally). The table is not reloaded.
    void refreshSearchBar(const QString &key);
    void searchBarTextDidChange(const QString &text);
    void searchBarSearchButtonClicked();
    void searchBarCancelButtonClicked();
    // The keyboard's height as it is about to show (search list only): the table ends
    // above it; on hiding it reaches the bottom again.
    void keyboardWillShow(int keyboardHeight);
    void keyboardWillHide();

    static ButtonLook buttonLook(const PublicAccount &account, const QString &kind);
    // Opens a web application at its start address, or any other account's chat.
    static void openApp(const PublicAccount &account);
    // The sort a home app gets when put on the home page: one more than the largest of
    // the stored home apps, and at least 1001.
    static QString nextHomeSort();

    // PublicAccountCellDelegate: the row button.
    void publicAccountCell(PublicAccountCell *cell, QPushButton *button) override;
    // A notice without a picture, the width given, 130 points above the screen's
    // bottom, 0.6 s.
    void showAlertHUD(const QString &text, qreal width);
    using BaseViewController::showAlertHUD;
    // A text overlay over the window for 2 s.
    void showHud(const QString &text);

    // TableViewDataSource / TableViewDelegate
    int numberOfSectionsInTableView(TableView *table) override;
    int numberOfRowsInSection(TableView *table, int section) override;
    TableViewCell *cellForRowAtIndexPath(TableView *table, const IndexPath &indexPath) override;
    QString titleForHeaderInSection(TableView *table, int section) override;
    qreal heightForRowAtIndexPath(TableView *table, const IndexPath &indexPath) override;
    qreal heightForHeaderInSection(TableView *table, int section) override;
    qreal heightForFooterInSection(TableView *table, int section) override;
    void didSelectRowAtIndexPath(TableView *table, const IndexPath &indexPath) override;

private:
    bool isKind(const char *kind) const { return m_kindType == QLatin1String(kind); }
    std::optional<PublicAccount> accountAt(const IndexPath &indexPath) const;
    // Puts the changed account in place of every copy the sections hold.
    void replaceAccount(const PublicAccount &account);
    void follow(const PublicAccount &account, QPushButton *button);
    void changeHomeFlag(const PublicAccount &account, QPushButton *button);
    int tableHeight(int keyboardHeight) const;

    QString m_kindType;
    QList<DataDict> m_appType;
    QString m_title;
    QString m_sSearchKey;
    TableView *m_appListTable = nullptr;
    SearchBar *m_searchBar = nullptr;
};
