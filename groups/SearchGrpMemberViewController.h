#pragma once

#include "data/store/Contact.h"
#include "platform/TableView.h"
#include "widgets/screen/BaseViewController.h"
#include "widgets/members/MemberList.h"
#include "widgets/members/UnitView.h"

#include <QList>

#include <memory>

class LayoutConstraint;
class QLineEdit;
class SearchBar;
namespace Ui {
class SearchGrpMemberViewController;
}

// The member search of the member picking: people and units of the local
// directory whose names hold the typed text, people first. People are ticked in
// place into the shared selection; a unit opens the unit chooser on its members. The
// strip shows the selection and its "完成" ends the picking; back leaves the search with
// the selection kept.
class SearchGrpMemberViewController : public BaseViewController,
                                      public TableViewDataSource,
                                      public TableViewDelegate,
                                      public UnitViewDelegate
{
    Q_OBJECT
public:
    struct ResultSection
    {
        QString name; // "用户" or "群组"
        QList<Contact> list;
    };

    explicit SearchGrpMemberViewController(QWidget *parent = nullptr);
    ~SearchGrpMemberViewController() override;

    void setSelectedContact(MemberSelection::Shared selected) { m_members.setSelection(std::move(selected)); }
    MemberSelection::Shared selectedContact() const { return m_members.selection(); }
    void setCreateType(const QString &type) { m_CreateType = type; }
    QString CreateType() const { return m_CreateType; }

    // Opens the search on the main stack, animated, above `opener` while it is the top
    // screen, on the picking's selection and create type.
    static void openAbove(const ViewController *opener, MemberSelection::Shared selection, const QString &createType);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    // The result sections for the key: none for the empty key; else the live people
    // ("用户") and then the units ("群组") whose names hold the key, each once.
    static QList<ResultSection> searchGroupList(const QString &key);
    static bool containsContact(const MemberSelection &set, const Contact &contact) { return set.contains(contact); }
    void extendCellTouched(UnitCell *cell) override;
    void unitDoneTouched(QAbstractButton *button) override;
    // This screen's notice: the text alone, 1.5 s.
    void showAlertHUD(const QString &text) override;

    const QList<ResultSection> &searchArr() const { return m_searchArr; }
    QLineEdit *searchField() const;
    SearchBar *searchgrpmeber() const;
    TableView *tablegrpmember() const;
    UnitView *grpMemberList() const { return m_members.strip(); }
    // The list's distance from the bottom of the screen: the keyboard's height while it shows.
    LayoutConstraint *listbottom() const { return m_listbottom; }

    int numberOfSectionsInTableView(TableView *table) override;
    int numberOfRowsInSection(TableView *table, int section) override;
    TableViewCell *cellForRowAtIndexPath(TableView *table, const IndexPath &indexPath) override;
    QString titleForHeaderInSection(TableView *table, int section) override;
    qreal heightForRowAtIndexPath(TableView *table, const IndexPath &indexPath) override;
    qreal heightForHeaderInSection(TableView *table, int section) override;
    qreal heightForFooterInSection(TableView *table, int section) override;
    void didSelectRowAtIndexPath(TableView *table, const IndexPath &indexPath) override;

private:
    void keyboardChanged();
    void placeList();
    const Contact *rowAt(const IndexPath &indexPath) const;

    std::unique_ptr<Ui::SearchGrpMemberViewController> m_ui;
    QWidget *m_body = nullptr;
    LayoutConstraint *m_listbottom = nullptr;
    MemberList m_members{MemberSelection::make()}; // the selection and its strip; the rows are the results
    QString m_CreateType;
    QList<ResultSection> m_searchArr;
};
