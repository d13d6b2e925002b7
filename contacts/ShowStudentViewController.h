#pragma once

#include "data/store/Contact.h"
#include "data/store/ContactDao.h"
#include "platform/TableView.h"
#include "widgets/screen/BaseViewController.h"
#include "widgets/members/MemberList.h"
#include "widgets/members/UnitView.h"

#include <QList>
#include <QStringList>

#include <memory>

class PlainLabel;
class QPushButton;
class SearchBar;
namespace Ui {
class ShowStudentViewBody;
}

// The people of one relation list of the directory (in practice "InstruStudent", the
// students whom the signed-in teacher counsels), narrowed by grade, major and class or
// searched by name. With "SHOW_MYSTUDENT" it browses and opens chats; with any other
// type ("SELECT_MYSTUDENT") it picks people into the selection shared with the screen
// that opened it, and ends the picking by its create type.
//
// The filters are positions in their value lists, -1 for none; one counts only while
// it lies inside its list. A new grade clears the major and the class at once, a new
// major the class, so the list never filters by a choice made under another.
class ShowStudentViewController : public BaseViewController,
                                  public TableViewDataSource,
                                  public TableViewDelegate,
                                  public UnitViewDelegate
{
    Q_OBJECT
public:
    static inline const QString kShowMyStudent = QStringLiteral("SHOW_MYSTUDENT");
    static inline const QString kSelectMyStudent = QStringLiteral("SELECT_MYSTUDENT");
    static constexpr qreal kRowHeight = 50;

    explicit ShowStudentViewController(QWidget *parent = nullptr);
    ~ShowStudentViewController() override;

    void setSref_id(const QString &refId) { m_sref_id = refId; }
    QString sref_id() const { return m_sref_id; }
    void setMyStudentType(const QString &type) { m_myStudentType = type; }
    QString myStudentType() const { return m_myStudentType; }
    void setSelectedContact(MemberSelection::Shared selected) { m_members.setSelection(std::move(selected)); }
    MemberSelection::Shared selectedContact() const { return m_members.selection(); }
    void setCreateType(const QString &type) { m_createType = type; }
    QString createType() const { return m_createType; }

    // Set by the value picker when the user chooses a row.
    void setCurIndexnj(qint64 index);
    void setCurIndexprof(qint64 index);
    void setCurIndexclass(qint64 index);
    qint64 curIndexnj() const { return m_curIndexnj; }
    qint64 curIndexprof() const { return m_curIndexprof; }
    qint64 curIndexclass() const { return m_curIndexclass; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    // Reads the list again under the chosen filters and redraws the buttons, the route
    // line and the strip.
    void refreshView();
    // The distinct grades, majors or classes of the unit's rows, narrowed by the filter.
    QStringList GetsearchList(ContactDao::StudentFacet facet, const ContactDao::StudentFilter &filter = {}) const;
    void ClickGradeBtn();
    void btClickProf();
    void btClickClass();
    void searchTextChanged(const QString &text);
    void ShowSearchRoute();
    void showAlertHUD(const QString &text) override;

    void extendCellTouched(UnitCell *cell) override;
    void unitDoneTouched(QAbstractButton *button) override;

    bool isPickMode() const { return m_myStudentType != kShowMyStudent; }
    QStringList arrlistnj() const { return m_arrlistnj; }
    QStringList arrlistprof() const { return m_arrlistprof; }
    QStringList arrlistclass() const { return m_arrlistclass; }
    const QList<Contact> &orgContactList() const { return m_orgContactList; }
    QPushButton *btGrade() const { return m_btGrade; }
    QPushButton *btProf() const;
    QPushButton *btClass() const;
    PlainLabel *routeLabel() const { return m_route; }
    TableView *tableview() const;
    SearchBar *searchbar() const;
    UnitView *selectedmeberlist() const { return m_members.strip(); }

    int numberOfRowsInSection(TableView *table, int section) override;
    TableViewCell *cellForRowAtIndexPath(TableView *table, const IndexPath &indexPath) override;
    qreal heightForRowAtIndexPath(TableView *table, const IndexPath &indexPath) override;
    qreal heightForHeaderInSection(TableView *table, int section) override;
    qreal heightForFooterInSection(TableView *table, int section) override;
    void didSelectRowAtIndexPath(TableView *table, const IndexPath &indexPath) override;

private:
    // The chosen value of a filter, or none while its index lies outside its list.
    static std::optional<QString> chosen(const QStringList &list, qint64 index);
    void openPicker(const QString &key, qint64 index, const QStringList &values);
    void placeBody();

    std::unique_ptr<Ui::ShowStudentViewBody> m_ui;
    QWidget *m_body = nullptr;
    QStringList m_arrlistnj, m_arrlistprof, m_arrlistclass;
    QList<Contact> m_orgContactList;
    QString m_sref_id;
    qint64 m_curIndexnj = -1;
    qint64 m_curIndexprof = -1;
    qint64 m_curIndexclass = -1;
    QString m_myStudentType;
    MemberList m_members; // pick mode: the shared selection and its strip
    QString m_oldselectnj, m_oldselectprof;
    int m_tbviewBtmConstraint = 0;
    QString m_createType;
    QPushButton *m_btGrade = nullptr;
    PlainLabel *m_route = nullptr;
};
