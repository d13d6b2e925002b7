// No screen opens this personal centre: the live me tab is PersonalCenterView (me/PersonalCenterView.h).
#pragma once

#include "me/AddButtonPullDownView.h"
#include "platform/TableView.h"
#include "widgets/screen/BaseViewController.h"

#include <QList>
#include <QPointer>
#include <QStringList>

class ChoiceDialog;
class ImageView;
class QLabel;
class QPushButton;
class ScrollView;
class TakePhotoController;

// "我", the personal centre laid out in code: a header of the head image (a tap
// replaces it), the name with the user type and the department, major and class; the
// entries personal information, "同步通讯录" (the whole directory reloaded) and
// settings; the sign-out and exit buttons; and the title bar's "+" opening the add
// menu (create group or discussion group, add contact, scan, feedback).
class PersonalCenterViewController : public BaseViewController,
                                     public TableViewDataSource,
                                     public TableViewDelegate,
                                     public AddButtonPullDownViewDelegate
{
    Q_OBJECT
public:
    static constexpr int kExitAlertTag = 101;
    static constexpr int kSignOutAlertTag = 102;

    explicit PersonalCenterViewController(QWidget *parent = nullptr);

    void viewDidLoad() override;

    void changeHeadImage();
    void refreshAdBookForced();
    void cancellation();
    void exitBtn();
    void alertView(ChoiceDialog *alert, int buttonIndex);
    void showRightBtnView();
    void addbuttonviewbtn();
    void chooseBtn(QAbstractButton *button) override;

    // "name(教职工)", "name(学生)", or "name()" when no user type is stored.
    static QString nameWithType();

    QLabel *nameLabel() const { return m_nameLabel; }
    QLabel *collegeDetailLabel() const { return m_collegeDetailLabel; }
    QLabel *majorDetailLabel() const { return m_majorDetailLabel; }
    QLabel *classDetailLabel() const { return m_classDetailLabel; }
    ScrollView *scrollView() const { return m_scrollView; }
    bool ispulldown() const { return m_ispulldown; }
    TableView *setTableview() const { return m_setTableview; }
    TakePhotoController *takephoto() const;
    QList<QStringList> titles() const { return m_titles; }
    QPushButton *headImageBtn() const { return m_headImageBtn; }
    ImageView *headImage() const { return m_headImage; }
    AddButtonPullDownView *addbuttonview() const { return m_addbuttonview; }
    QPushButton *addButton() const { return m_addButton; }
    QAbstractButton *cancellationButton() const { return m_cancellationButton; }
    QAbstractButton *exitButton() const { return m_exitButton; }

    int numberOfSectionsInTableView(TableView *table) override;
    int numberOfRowsInSection(TableView *table, int section) override;
    TableViewCell *cellForRowAtIndexPath(TableView *table, const IndexPath &indexPath) override;
    qreal heightForHeaderInSection(TableView *table, int section) override;
    qreal heightForFooterInSection(TableView *table, int section) override;
    void didSelectRowAtIndexPath(TableView *table, const IndexPath &indexPath) override;

private:
    void confirm(const QString &message, int tag);
    void closeAddMenu();

    QLabel *m_nameLabel = nullptr;
    QLabel *m_collegeDetailLabel = nullptr;
    QLabel *m_majorDetailLabel = nullptr;
    QLabel *m_classDetailLabel = nullptr;
    ScrollView *m_scrollView = nullptr;
    bool m_ispulldown = false;
    TableView *m_setTableview = nullptr;
    QPointer<TakePhotoController> m_takephoto;
    QList<QStringList> m_titles;
    QPushButton *m_headImageBtn = nullptr;
    ImageView *m_headImage = nullptr;
    AddButtonPullDownView *m_addbuttonview = nullptr;
    QPushButton *m_addButton = nullptr;
    QAbstractButton *m_cancellationButton = nullptr;
    QAbstractButton *m_exitButton = nullptr;
};
