/*
 * Shows a group invitation and passes the user's answer to a listener. viewDidLoad fills the name
 * from the invitation's map, then asks the server for the labels and members, which appear when
 * the reply comes. Both buttons lead to answer, which takes the screen off the navigation stack
 * and then calls the listener. The invitation's map has to be set before viewDidLoad, while the
 * message and the listener are read only when a button is pressed.
 */
#include "groups/JoinGrpValidateViewController.h"

#include "data/DataEngine.h"
#include "data/GroupAnswers.h"
#include "data/store/DataDictDao.h"
#include "groups/GroupInfoViewController.h"
#include "platform/DeviceMetrics.h"
#include "platform/ImageNamed.h"
#include "platform/ImageView.h"
#include "base/JsonText.h"
#include "platform/NavigationController.h"
#include "platform/PictureButton.h"
#include "platform/PlainLabel.h"
#include "widgets/screen/MainDrawer.h"
#include "widgets/screen/ScreenRequest.h"

#include "ui_JoinGrpValidateBody.h"

#include <QLabel>
#include <QPushButton>

using JsonText::textOf;

JoinGrpValidateViewController::JoinGrpValidateViewController(QWidget *parent)
    : BaseViewController(parent)
    , m_ui(std::make_unique<Ui::JoinGrpValidateBody>())
{
}

// Defined here because the unique_ptr needs the complete Ui class to delete it, and the header
// only declares that class.
JoinGrpValidateViewController::~JoinGrpValidateViewController() = default;

// m_ui exists from construction, but its widget pointers are set only by setupUi. m_body tells
// whether viewDidLoad has built them, and until then these getters return null.
ImageView *JoinGrpValidateViewController::GrpImage() const { return m_body ? m_ui->GrpImage : nullptr; }
QLabel *JoinGrpValidateViewController::GrpName() const { return m_body ? m_ui->GrpName : nullptr; }
QLabel *JoinGrpValidateViewController::GrpTags() const { return m_body ? m_ui->GrpTags : nullptr; }

void JoinGrpValidateViewController::setOnOperateListener(OnOperateButtonClick *listener)
{
    m_listener = listener;
    m_listenerObject = dynamic_cast<QObject *>(listener);
    // The guarded pointer is null both for a listener that is no QObject and for one already
    // destroyed; this flag tells the two apart.
    m_listenerIsObject = m_listenerObject != nullptr;
}

OnOperateButtonClick *JoinGrpValidateViewController::onOperateListener() const
{
    // A destroyed QObject listener gives null here. One that is no QObject cannot be watched, so
    // its owner must keep it alive while this screen may still answer.
    if (m_listenerIsObject && !m_listenerObject)
        return nullptr;
    return m_listener;
}

void JoinGrpValidateViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    setStyleSheet(QStringLiteral("JoinGrpValidateViewController { background: rgb(240,240,240); }"));
    addTitleBarWithBackBtn(QStringLiteral("群资料"), true);
    const int W = int(DeviceMetrics::screenSize().width());
    m_body = new QWidget(this);
    m_ui->setupUi(m_body);
    m_body->setGeometry(bodyFrame());
    for (QLabel *label : {m_ui->GrpName, m_ui->GrpTags})
        PlainText::apply(label);
    m_body->show();

    // The strip, built afresh in the layout's place; its members cannot be removed.
    QWidget *placeholder = m_ui->GrpUsers;
    m_GrpUsers = new UnitView(placeholder->geometry(), UnitView::NoButton, m_body);
    m_GrpUsers->setObjectName(QStringLiteral("GrpUsers"));
    placeholder->hide();
    m_GrpUsers->setIsDeletable(false);
    m_GrpUsers->setDelegate(this);
    m_GrpUsers->show();

    m_ui->GrpImage->setContentMode(ImageView::ScaleAspectFill);
    m_ui->GrpImage->setImage(ImageNamed::image(QStringLiteral("group")));
    m_ui->GrpName->setText(textOf(m_groupInfoDic, "groupName"));
    m_groupuserarr.clear();

    // Sent after the labels and the strip exist, since the reply writes into them. The buttons
    // below do not wait for it, so the user can answer before the members have loaded.
    ScreenRequest(this, QStringLiteral("queryStrangeGrpInfo"), {{QStringLiteral("groupId"), textOf(m_groupInfoDic, "groupId")}})
        .busy(this)
        .failureNotice(QStringLiteral("查询群信息失败！"))
        .done([this](const QVariant &data) {
            const QVariantMap reply = data.toMap();
            const QVariantMap userGroup = reply.value(QStringLiteral("userGroup")).toMap();
            m_ui->GrpTags->setText(getlabelname(textOf(userGroup, "groupTags")));
            // The invitation's strip shows the members' faces only: their names stay unread.
            for (Contact member : GroupAnswers::strangeGroupMembers(data)) {
                member.setMNAME(std::nullopt);
                m_groupuserarr.append(member);
            }
            for (const Contact &member : std::as_const(m_groupuserarr))
                m_GrpUsers->addNewUnit(member);
        })
        .send();

    // Both buttons are placed from the top of the strip. With the strip at 200 and a width of 375,
    // accept spans 300 to 340 and refuse 370 to 410, each 345 wide with 15 left on either side.
    const int stripTop = m_GrpUsers->y();
    m_accept = new PictureButton(m_body);
    m_accept->setObjectName(QStringLiteral("addGroupBtn"));
    m_accept->setBackgroundImageNamed(QStringLiteral("blue_btn_normal.png"), 20, 20);
    m_accept->setText(QStringLiteral("同意入群"));
    m_accept->setGeometry(15, stripTop + 100, W - 30, 40);
    connect(m_accept, &QAbstractButton::clicked, this, [this] { addGroupBtn(); });
    m_accept->show();
    m_refuse = new QPushButton(QStringLiteral("拒绝"), m_body);
    m_refuse->setObjectName(QStringLiteral("refusedAddGrpBtn"));
    m_refuse->setStyleSheet(QStringLiteral("QPushButton { background: rgb(220,60,50); border: none; border-radius: 5px; "
                                           "color: white; font-size: 17px; }"));
    m_refuse->setGeometry(15, m_accept->y() + 70, W - 30, 40);
    connect(m_refuse, &QPushButton::clicked, this, [this] { refusedAddGrpBtn(); });
    m_refuse->show();
}

QString JoinGrpValidateViewController::getlabelname(const QString &labelText)
{
    QStringList values;
    // Prepending reverses the order of the rows: A, B, C become "C,B,A". A row without a value
    // still takes its place, so a missing B gives "C,,A".
    for (const DataDict &row : GroupInfoViewController::getlabelDictArr(labelText))
        values.prepend(row.dictdataValue().value_or(QString()));
    return values.join(QLatin1Char(','));
}

void JoinGrpValidateViewController::extendCellTouched(UnitCell *)
{
}

void JoinGrpValidateViewController::addGroupBtn()
{
    answer(true);
}

void JoinGrpValidateViewController::refusedAddGrpBtn()
{
    answer(false);
}

void JoinGrpValidateViewController::answer(bool accept)
{
    // Taken before the pop: the screen goes once it is off the stack.
    OnOperateButtonClick *listener = onOperateListener();
    // Without a message set, the listener still gets a call, with a default-built message.
    const Message message = m_message.value_or(Message());
    NavigationController *nav = navigationController();
    // A screen that has no navigation controller of its own falls back to the main drawer's.
    if (!nav)
        nav = MainDrawer::navigationController();
    // Pops only when this screen is on top; otherwise the pop would take away some other screen.
    // The listener is told in either case.
    if (nav && nav->topViewController() == this)
        nav->popViewControllerAnimated(false);
    // Works from the local copies only, because this object may be gone after the pop. Anything
    // added here must not touch members.
    if (listener)
        listener->onOperateButtonClick(message, accept);
}
