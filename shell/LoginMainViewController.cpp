/*
 * Takes a user name and password, sends them as one request and turns the reply into saved
 * settings and the main drawer. btClickedLogin decides whether this is a first install before it
 * sends, and that verdict travels with the typed name to loginCheckReply. There the order matters:
 * the profile is saved first, the schema version is checked next, and only then does the drawer
 * replace the stack. A store rebuild ends the sign-in early with a notice, whose button opens a
 * new sign-in screen.
 */
#include "shell/LoginMainViewController.h"

#include "base/JsonText.h"
#include "base/ObjectFormat.h"
#include "base/UserDefaults.h"
#include "data/DataEngine.h"
#include "data/SettingsKeys.h"
#include "data/UserSettings.h"
#include "data/roads/ProfileRoads.h"
#include "data/store/StoreSchema.h"
#include "platform/ChoiceDialog.h"
#include "platform/ColorExtension.h"
#include "platform/DeviceMetrics.h"
#include "platform/NavigationController.h"
#include "platform/ProgressHUD.h"
#include "platform/SideDrawerController.h"
#include "platform/UiLog.h"
#include "shell/LaunchImageTransition.h"
#include "widgets/screen/ScreenRequest.h"

#include "ui_LoginMainViewBody.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

namespace {
// "userinfo" member -> global variable, copied in this order.
struct ProfileField
{
    const char *member;
    QLatin1String variable;
    bool keepWhenMissing; // rule A: a missing or null member leaves the variable alone
};
// "userId" -> "USER_ID" stands between these two, written from the account the hub accepted.
const ProfileField kRuleA[] = {
    {"refId", SettingsKeys::kOrgId, true},
    {"pwd", SettingsKeys::kUserPassword, true},
};
// Members copied by this table overwrite their variable even when absent: a reply without "qq"
// saves an empty text, so the previous user's value does not linger.
const ProfileField kRuleB[] = {
    {"userName", SettingsKeys::kUserName, false},
    {"type", SettingsKeys::kUserType, false},
    {"sex", SettingsKeys::kSex, false},
    {"dept", SettingsKeys::kDept, false},
    {"profName", SettingsKeys::kProfessionName, false},
    {"className", SettingsKeys::kClassName, false},
    {"headImg", SettingsKeys::kHeadImage, false},
    {"friendRange", SettingsKeys::kFriendRange, false},
    {"fixedTel", SettingsKeys::kHomeTel, false},
    {"phone", SettingsKeys::kMobile, false},
    {"email", SettingsKeys::kEmail, false},
    {"address", SettingsKeys::kAddress, false},
    {"nickName", SettingsKeys::kNickName, false},
    {"qq", SettingsKeys::kQq, false},
    {"prov", SettingsKeys::kProvince, false},
    {"city", SettingsKeys::kCity, false},
    {"userTags", SettingsKeys::kTags, false},
    {"workStatus", SettingsKeys::kWorkStatus, false},
    {"realUserId", SettingsKeys::kRealUserId, false},
    {"linkInfoState", SettingsKeys::kLinkInfoState, false},
};

// Covers both a member absent from the map (invalid) and one sent as JSON null. A member sent as
// "" is present and is copied.
bool isMissing(const QVariant &value)
{
    return !value.isValid() || value.isNull();
}

// A member's value as text (a number as its digits or its shortest exact form).
QString textOf(const QVariant &value)
{
    // A value that has no text form becomes an empty text.
    return JsonText::textOf(value).value_or(QString());
}
}

LoginMainViewController::LoginMainViewController(QWidget *parent)
    : BaseViewController(parent)
    , m_ui(std::make_unique<Ui::LoginMainViewBody>())
{
}

// Defined here, where the generated form class is complete, because unique_ptr can delete only a
// complete type.
LoginMainViewController::~LoginMainViewController() = default;

// The form object exists from construction, but its widget pointers are set only by setupUi in
// viewDidLoad. m_body marks that moment, so these accessors return null before it.
QLineEdit *LoginMainViewController::LoginId() const { return m_body ? m_ui->LoginId : nullptr; }
QLineEdit *LoginMainViewController::LoginPassword() const { return m_body ? m_ui->LoginPassword : nullptr; }
QWidget *LoginMainViewController::headview() const { return m_body ? m_ui->headview : nullptr; }
QPushButton *LoginMainViewController::btnLogin() const { return m_body ? m_ui->btnLogin : nullptr; }
TableView *LoginMainViewController::tableview() const { return m_body ? m_ui->tableview : nullptr; }

void LoginMainViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    // The type selector keeps the grey to this screen; a bare background rule would spread to the
    // child widgets.
    setStyleSheet(QStringLiteral("LoginMainViewController { background: rgb(240,240,240); }"));
    addTitleBarWithBackBtn(QStringLiteral("掌上星园"), true);

    m_body = new QWidget(this);
    m_ui->setupUi(m_body);
    m_body->setGeometry(bodyFrame());
    m_ui->tableview->setGeometry(0, 0, bodyFrame().width(), bodyFrame().height());

    // The whole form is the table's header view. The table has no rows of its own and serves as
    // the resizable area around the form.
    m_ui->tableview->setTableHeaderView(m_ui->headview);
    m_ui->tableview->setDelegate(this);
    m_ui->tableview->setDataSource(this);
    auto *footer = new QWidget;
    footer->setAttribute(Qt::WA_TranslucentBackground);
    m_ui->tableview->setTableFooterView(footer);
    m_ui->tableview->reloadData();
    m_body->show();

    m_ui->LoginId->setPlaceholderText(QStringLiteral("学  工  号"));
    m_ui->LoginPassword->setPlaceholderText(QStringLiteral("个人门户密码"));
    m_ui->btnLogin->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; "
                                                 "border-radius: 4px; font-size: 18px; }")
                                      .arg(ColorExtension::titleBarColor().name()));
    m_ui->LoginPassword->setEchoMode(QLineEdit::Password);
    m_ui->LoginId->clear();
    m_ui->LoginPassword->clear();
    connect(m_ui->btnLogin, &QPushButton::clicked, this, [this] { btClickedLogin(); });
    connect(m_ui->LoginId, &QLineEdit::returnPressed, this, [this] { textFieldShouldReturn(m_ui->LoginId); });
    connect(m_ui->LoginPassword, &QLineEdit::returnPressed, this,
            [this] { textFieldShouldReturn(m_ui->LoginPassword); });
    m_ui->LoginId->setFocus();

    // Taps still reach the fields and the button.
    addKeyboardDismissTap([this] { viewTapped(); });

    // While the sign-in's directory is stored, the main thread makes ahead what the
    // main drawer will need.
    connect(DataEngine::getInstance(), &DataEngine::replyStoreWorkStarted, this, [](const QString &command) {
        // The signal comes for other commands too, so they are filtered out here. Having this
        // screen as the connection's context makes the lambda run on the screen's thread,
        // whichever thread emits, and ends the connection with the screen.
        if (command == QLatin1String("loginCheck"))
            LaunchImageTransition::prepareMainDrawer();
    });
}

// Zero sections and rows are enough since the form sits in the header, which is also why the cell
// method has nothing to build.
int LoginMainViewController::numberOfSectionsInTableView(TableView *) { return 0; }
int LoginMainViewController::numberOfRowsInSection(TableView *, int) { return 0; }
TableViewCell *LoginMainViewController::cellForRowAtIndexPath(TableView *, const IndexPath &) { return nullptr; }
qreal LoginMainViewController::heightForFooterInSection(TableView *, int) { return 0.01; }

void LoginMainViewController::viewTapped()
{
    m_ui->LoginPassword->clearFocus();
    m_ui->LoginId->clearFocus();
}

bool LoginMainViewController::textFieldShouldReturn(QLineEdit *field)
{
    // Return only drops the focus, in the password field too; signing in takes the button.
    field->clearFocus();
    return true;
}

void LoginMainViewController::btnBack()
{
    // This screen lies on its own stack, not on the main drawer's.
    if (NavigationController *nav = navigationController())
        nav->popViewControllerAnimated(true);
}

void LoginMainViewController::keyboardWillShow(int keyboardHeight)
{
    // Leaves the table the space between title bar and keyboard: on a screen 568 high with a bar
    // of 64 and a keyboard of 216, it gets 288.
    const QSizeF screen = DeviceMetrics::screenSize();
    m_ui->tableview->setGeometry(0, 0, int(screen.width()),
                                 int(screen.height()) - DeviceMetrics::topBarHeight() - keyboardHeight);
}

void LoginMainViewController::keyboardWillHide()
{
    // Gives the keyboard's share back; in the same example the height returns to 504.
    const QSizeF screen = DeviceMetrics::screenSize();
    m_ui->tableview->setGeometry(0, 0, int(screen.width()), int(screen.height()) - DeviceMetrics::topBarHeight());
}

bool LoginMainViewController::isFirstInstall(const QString &userName)
{
    // Three cases in order: no stored id is a first install, the stored user signing in again is
    // not, and another user is one only while no schema version is saved under that name. With A
    // stored, typing B gives true until B's first sign-in has saved its version, and false from
    // then on.
    DataEngine *hub = DataEngine::getInstance();
    const std::optional<QString> realId = UserSettings::realId();
    if (!realId)
        return true;
    if (*realId == userName)
        return false;
    return !hub->getGlobalVar(StoreSchema::versionKey(userName)).isValid();
}

QVariantMap LoginMainViewController::loginParams(const QString &userName, const QString &password)
{
    DataEngine *hub = DataEngine::getInstance();
    // The address-book version of the typed user, not of the stored one.
    const QVariant version = hub->getGlobalVar(
        SettingsKeys::addressBookVersion(userName, hub->getGlobalVar(SettingsKeys::kContactVersion)));
    const QString token = hub->deviceToken();
    // A user with no saved address-book version sends "0". An empty device token goes to the
    // formatter as no value, not as an empty text.
    return QVariantMap{
        {QStringLiteral("USER_NAME"), userName},
        {QStringLiteral("USER_PASSWORD"), password},
        {QStringLiteral("AddressBookVersion"), version.isValid() ? version.toString() : QStringLiteral("0")},
        {QStringLiteral("device_token"), ObjectFormat::format(QStringLiteral("%@"),
                                                              {token.isEmpty() ? QVariant() : QVariant(token)})},
        {QStringLiteral("isreports"), QStringLiteral("true")},
    };
}

void LoginMainViewController::btClickedLogin()
{
    m_ui->LoginId->clearFocus();
    m_ui->LoginPassword->clearFocus();
    const QString userName = m_ui->LoginId->text();
    const QString password = m_ui->LoginPassword->text();
    // Must be asked before the request: the reply's handling saves a schema version under this
    // name, after which the answer would be false.
    const bool firstInstall = isFirstInstall(userName);
    if (userName.isEmpty() || password.isEmpty()) {
        showAlertHUD(QStringLiteral("请输入用户名和密码！"));
        return;
    }
    // The reply can arrive after the screen is gone, so the callbacks hold a guarded pointer
    // instead of this.
    QPointer<LoginMainViewController> self(this);
    // One sign-in at a time: a tap while one is out, here or on a sign-in screen opened
    // again, starts nothing. The reply of "loginCheck" begins the sign-in itself.
    ScreenRequest(this, ProfileRoads::signIn(loginParams(userName, password)))
        .replied([self, userName, firstInstall](const ScreenRequest::Reply &reply) {
            // The next turn reads the profile alone; the rest of the reply (a whole
            // directory, stored by now) goes with the reply instead of waiting here.
            const QVariant &data = reply.data;
            // Missing data is passed on as it is, because loginCheckReply treats it differently
            // from a profile. Wrapped in a map it would count as present, and the copy would then
            // empty the stored profile variables.
            const QVariant profile = isMissing(data)
                ? data
                : QVariant(QVariantMap{{QStringLiteral("userinfo"), data.toMap().value(QStringLiteral("userinfo"))}});
            // The name and the verdict are captured by value, so the reply is handled for the
            // account that was sent, even if the fields have been edited meanwhile.
            QMetaObject::invokeMethod(
                self.data(),
                [self, success = reply.done(), desc = reply.desc, profile, userName, firstInstall] {
                    if (self)
                        self->loginCheckReply(success, desc, profile, userName, firstInstall);
                },
                Qt::QueuedConnection);
        })
        .send();
}

void LoginMainViewController::copyProfile(const QVariantMap &userinfo, const QString &userName,
                                          const QList<std::pair<QString, QVariant>> &alsoSaved)
{
    // Gathers every pair in one list before saving. The two rules differ on gaps: a null "refId"
    // adds no pair and the stored organisation id stays, while a null "sex" adds an empty text.
    DataEngine *hub = DataEngine::getInstance();
    // Saved together: one write of the defaults file for the whole profile.
    QList<std::pair<QString, QVariant>> values;
    auto copyAsItComes = [&](const ProfileField &field) {
        const QVariant value = userinfo.value(QLatin1String(field.member));
        if (!isMissing(value))
            values.append({field.variable, textOf(value)});
    };
    copyAsItComes(kRuleA[0]);
    // The signed-in user's own id, as the reply hook accepted it, never the raw member.
    values.append({SettingsKeys::kUserId, hub->userId()});
    // The first table is read by position to keep the user id between its two entries, so a new
    // entry there is copied only if a line here names it.
    copyAsItComes(kRuleA[1]);
    // Takes the name as typed; the reply's "realUserId" member is saved separately under its own
    // variable.
    values.append({SettingsKeys::kRealId, userName});
    for (const ProfileField &field : kRuleB) {
        const QVariant value = userinfo.value(QLatin1String(field.member));
        values.append({field.variable, isMissing(value) ? QString() : textOf(value)});
    }
    values.append(alsoSaved);
    hub->setGlobalVars(values);
}

void LoginMainViewController::loginCheckReply(bool success, const std::optional<QString> &desc, const QVariant &data,
                                              const QString &userName, bool firstInstall)
{
    // Runs before success is looked at, so the overlay is gone in either outcome and does not
    // cover the alert.
    ProgressHUD::hideHUDForView(this, true);
    if (!success) {
        // A failure without a description shows an empty message. Nothing has been saved at this
        // point, and the screen stays with its fields filled for another try.
        auto *alert = new AlertView(QString(), desc.value_or(QString()), QStringLiteral("确定"), {},
                                    [this](ChoiceDialog *d, int i) { alertView(d, i); });
        alert->setTag(kFailureAlertTag);
        alert->show(this);
        return;
    }
    DataEngine *hub = DataEngine::getInstance();
    if (!isMissing(data)) {
        // A first install's schema version goes in the profile's save, under the key of
        // the real id the profile saves (the typed name).
        QList<std::pair<QString, QVariant>> schema;
        if (firstInstall)
            schema.append({StoreSchema::versionKey(userName), StoreSchema::kVersion});
        // A reply that has data but no "userinfo" gives an empty map here: the kept variables
        // stay, the others are emptied, and the user id and typed name are still saved.
        copyProfile(data.toMap().value(QStringLiteral("userinfo")).toMap(), userName, schema);
    } else if (firstInstall) {
        // With no data there is no profile save to carry the version, so it is written alone,
        // under the key versionKey gives without a name.
        hub->setGlobalVar(StoreSchema::versionKey(), StoreSchema::kVersion);
    }
    // The check is skipped on a first install, whose version was written just above. When it
    // returns true the rebuild notice is already showing, and no drawer may be built under it.
    if (!firstInstall && CheckUpdateBase())
        return;

    const QVariant deviceToken = UserDefaults::standard().value(SettingsKeys::kDeviceToken);
    if (deviceToken.isValid() && !deviceToken.toString().isEmpty()) {
        // Has no owning screen, since this one is about to leave the stack. The sign-in does not
        // wait for the answer, which is only logged.
        ScreenRequest(nullptr, QStringLiteral("confirmMsg"), {{QStringLiteral("deviceToken"), deviceToken.toString()}})
            .done([](const QVariant &) { qCInfo(lcUi) << "send deviceToken to server success! "; })
            .fail([](const ScreenRequest::Reply &) { qCInfo(lcUi) << "send deviceToken to server failed!"; })
            .send();
    }

    SideDrawerController *drawer = LaunchImageTransition::buildMainDrawer(true);
    // Replaces the stack instead of pushing, so going back from the drawer does not lead to the
    // sign-in screen.
    if (NavigationController *nav = navigationController())
        nav->setViewControllers({drawer}, true);
    else
        delete drawer;
}

bool LoginMainViewController::CheckUpdateBase()
{
    return StoreSchema::checkVersion([this] { UpdateDataBase(); });
}

void LoginMainViewController::UpdateDataBase()
{
    // The store is rebuilt before the notice appears, so the new sign-in starts on the rebuilt
    // one. Unlike the launch screen's version, this one changes screens only once the user has
    // confirmed.
    StoreSchema::rebuild();
    auto *alert = new AlertView(QStringLiteral("提示"),
                                QStringLiteral("因客户端升级，数据需要做同步更新，需要您再次登录，由此带来的不便，敬请谅解！"),
                                QStringLiteral("确定"), {}, [this](ChoiceDialog *d, int i) { alertView(d, i); });
    alert->setTag(kRebuildAlertTag);
    alert->show(this);
}

void LoginMainViewController::alertView(ChoiceDialog *alert, int buttonIndex)
{
    // Both alerts of this screen report here and the tag tells them apart: confirming a failed
    // sign-in ends at this line, and only the rebuild notice goes on.
    if (buttonIndex != 0 || alert->tag() != kRebuildAlertTag)
        return;
    // A new screen, not this one cleared, becomes the only entry on the stack.
    if (NavigationController *nav = navigationController())
        nav->setViewControllers({new LoginMainViewController}, false);
}
