#pragma once

#include "platform/TableView.h"
#include "widgets/screen/BaseViewController.h"

#include <QPointer>
#include <QStringList>

#include <memory>

class ChoiceDialog;
class ImageView;
class PopoverListView;
class QLabel;
class QPushButton;
struct Notification;
namespace Ui {
class PersonalCenterViewBody;
}

// The "me" tab: the user's header (head image, name and type, staff or student
// number, the QR picture), the entries (work state, settings, about, sign-out,
// exit) and the title bar's "+" button with its popover menu (add friend, scan,
// feedback). A tap on the header opens personal information; a tap on the QR
// picture fetches and shows the user's own QR code.
class PersonalCenterView : public BaseViewController, public TableViewDataSource, public TableViewDelegate
{
    Q_OBJECT
public:
    static constexpr int kExitAlertTag = 101;
    static constexpr int kSignOutAlertTag = 102;

    explicit PersonalCenterView(QWidget *parent = nullptr);
    ~PersonalCenterView() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    // Refreshes the header's name text and head image (not the number, not the table).
    void refreshTableView();

    void ChangeWorkStatus(const Notification &notification);
    void clickpersonalinfo();
    void onClickqrImage();
    void setQrCode(const QString &url);
    void showRightBtnView();
    void alertView(ChoiceDialog *alert, int buttonIndex);
    // The tab's notice: no picture, 150 wide, 210 points below the middle, 1.0 s.
    void showAlertHUD(const QString &text) override;

    // The name line: "name(教职工)" or "name(学生)".
    static QString nameWithType();

    QWidget *infoview() const;
    ImageView *imageHead() const;
    QLabel *username() const;
    QLabel *studentnuber() const;
    ImageView *qrImage() const;
    TableView *tabView() const;
    QPushButton *addButton() const { return m_addButton; }
    PopoverListView *popover() const;
    QList<QStringList> titles() const { return m_titles; }
    QStringList Poptitles() const { return m_Poptitles; }

    // The entry table and the popover list share these; `table` tells them apart.
    int numberOfSectionsInTableView(TableView *table) override;
    int numberOfRowsInSection(TableView *table, int section) override;
    TableViewCell *cellForRowAtIndexPath(TableView *table, const IndexPath &indexPath) override;
    qreal heightForRowAtIndexPath(TableView *table, const IndexPath &indexPath) override;
    qreal heightForHeaderInSection(TableView *table, int section) override;
    qreal heightForFooterInSection(TableView *table, int section) override;
    void didSelectRowAtIndexPath(TableView *table, const IndexPath &indexPath) override;

private:
    void signOut();

    std::unique_ptr<Ui::PersonalCenterViewBody> m_ui;
    QWidget *m_body = nullptr;
    QPushButton *m_addButton = nullptr;
    QPointer<PopoverListView> m_popover;
    QList<QStringList> m_titles;
    QList<QStringList> m_titlespic;
    QStringList m_Poptitles;
};
