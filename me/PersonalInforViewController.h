#pragma once

#include "data/store/DataDict.h"
#include "platform/TableView.h"
#include "widgets/screen/BaseViewController.h"

#include <QList>
#include <QStringList>

#include <memory>

class ImageView;
class QLabel;
namespace Ui {
class PersonalInforViewBody;
}

// "个人信息": the user's head image and name over the profile fields (type,
// department, sex, mobile, e-mail) and the personal labels. The head image opens the
// head-image and name editor, the mobile and e-mail rows their editors, the labels
// row the label picker. The editors show their results here after they close.
class PersonalInforViewController : public BaseViewController, public TableViewDataSource, public TableViewDelegate
{
    Q_OBJECT
public:
    explicit PersonalInforViewController(QWidget *parent = nullptr);
    ~PersonalInforViewController() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void onClickImage();
    // The data-dictionary labels (type "8") whose values the text names.
    static QList<DataDict> getlabelDictArr(const QString &labels);
    // Sets the refresh flag, then goes back.
    void btnBack() override;
    // The notice of this screen: no picture, 180 wide, 50 points above the bottom, 1.5 s.
    void showAlertHUD(const QString &text) override;

    QLabel *username() const;
    ImageView *headimage() const;
    TableView *tabview() const;
    QStringList userinfo() const { return m_userinfo; }
    QList<QStringList> titles() const { return m_titles; }

    int numberOfSectionsInTableView(TableView *table) override;
    int numberOfRowsInSection(TableView *table, int section) override;
    TableViewCell *cellForRowAtIndexPath(TableView *table, const IndexPath &indexPath) override;
    qreal heightForRowAtIndexPath(TableView *table, const IndexPath &indexPath) override;
    qreal heightForHeaderInSection(TableView *table, int section) override;
    qreal heightForFooterInSection(TableView *table, int section) override;
    void didSelectRowAtIndexPath(TableView *table, const IndexPath &indexPath) override;

private:
    // Reads again what this screen's editors change.
    void showProfile();
    void showNameAndHead();

    std::unique_ptr<Ui::PersonalInforViewBody> m_ui;
    QWidget *m_body = nullptr;
    QList<QStringList> m_titles;
    QStringList m_userinfo;
};
