#pragma once

#include "platform/TableView.h"
#include "widgets/screen/BaseViewController.h"

#include <QVariant>

#include <memory>
#include <optional>

class ChoiceDialog;
class QLineEdit;
class QPushButton;
namespace Ui {
class LoginMainViewBody;
}

// The sign-in screen: staff or student number and portal password, sent with
// "loginCheck". A successful reply stores the profile, settles the schema version
// (a returning user with an old store is asked to sign in again after the rebuild),
// registers a remembered device token and makes the main drawer the only screen.
class LoginMainViewController : public BaseViewController, public TableViewDataSource, public TableViewDelegate
{
    Q_OBJECT
public:
    static constexpr int kFailureAlertTag = 101;
    static constexpr int kRebuildAlertTag = 102;

    explicit LoginMainViewController(QWidget *parent = nullptr);
    ~LoginMainViewController() override;

    void viewDidLoad() override;
    void btClickedLogin();
    // The reply of "loginCheck", one turn after it arrived, with what the tap captured.
    void loginCheckReply(bool success, const std::optional<QString> &desc, const QVariant &data,
                         const QString &userName, bool firstInstall);
    bool CheckUpdateBase();
    void UpdateDataBase();
    void alertView(ChoiceDialog *alert, int buttonIndex);
    void viewTapped();
    bool textFieldShouldReturn(QLineEdit *field);
    void btnBack() override;
    // The keyboard's final height in points; a desktop keyboard takes no room, so
    // nothing calls these there.
    void keyboardWillShow(int keyboardHeight);
    void keyboardWillHide();

    // The first-install flag for the typed user name.
    static bool isFirstInstall(const QString &userName);
    // The "loginCheck" parameters for the typed values.
    static QVariantMap loginParams(const QString &userName, const QString &password);
    // Copies the reply's "userinfo" into the profile's global variables; `alsoSaved`
    // follows them in the same save.
    static void copyProfile(const QVariantMap &userinfo, const QString &userName,
                            const QList<std::pair<QString, QVariant>> &alsoSaved = {});

    QLineEdit *LoginId() const;
    QLineEdit *LoginPassword() const;
    QWidget *headview() const;
    QPushButton *btnLogin() const;
    TableView *tableview() const;

    // Table: no sections, no rows.
    int numberOfSectionsInTableView(TableView *table) override;
    int numberOfRowsInSection(TableView *table, int section) override;
    TableViewCell *cellForRowAtIndexPath(TableView *table, const IndexPath &indexPath) override;
    qreal heightForFooterInSection(TableView *table, int section) override;

private:
    std::unique_ptr<Ui::LoginMainViewBody> m_ui;
    QWidget *m_body = nullptr;
    // A "loginCheck" is out: another tap would open a second sign-in over the first,
    // whose check-in and push would then be dropped.
};
