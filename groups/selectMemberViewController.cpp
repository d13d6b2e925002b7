#include "groups/selectMemberViewController.h"

#include "data/DataEngine.h"
#include "data/store/ContactDao.h"
#include "platform/ChoiceDialog.h"
#include "platform/DeviceMetrics.h"
#include "platform/NavigationController.h"
#include "platform/ProgressHUD.h"
#include "widgets/MainDrawer.h"
#include "widgets/ProgressHUDCalls.h"
#include "widgets/selectMemberTableViewCell.h"

#include <QPushButton>
#include <QSet>

namespace {
constexpr qreal kRowHeight = 50;
constexpr int kFailureAlertTag = 1;
constexpr int kSuccessAlertTag = 2;

// The relation lists of the directory whose people can be picked, in display order.
const QStringList &relationKeys()
{
    static const QStringList keys = {QStringLiteral("Friend"),     QStringLiteral("Classmate"),
                                     QStringLiteral("Workmate"),   QStringLiteral("Roommate"),
                                     QStringLiteral("Teacher"),    QStringLiteral("Instructor"),
                                     QStringLiteral("ClassStudent"), QStringLiteral("InstruStudent")};
    return keys;
}
}

selectMemberViewController::selectMemberViewController(QWidget *parent)
    : BaseViewController(parent)
{
}

selectMemberViewController::~selectMemberViewController() = default;

void selectMemberViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    setStyleSheet(QStringLiteral("selectMemberViewController { background: rgb(240,240,240); }"));
    addTitleBarWithBackBtn(QStringLiteral("添加群成员"), true);
    const int W = int(DeviceMetrics::screenSize().width());
    const int H = int(DeviceMetrics::screenSize().height());
    const int top = DeviceMetrics::topBarHeight();

    m_done = new QPushButton(QStringLiteral("完成"), titlebar());
    m_done->setObjectName(QStringLiteral("doneButton"));
    m_done->setGeometry(W - 60, DeviceMetrics::statusBarHeight(), 50, 40);
    m_done->setFlat(true);
    m_done->setStyleSheet(
        QStringLiteral("QPushButton { border: none; background: transparent; color: white; font-size: 16px; }"));
    connect(m_done, &QPushButton::clicked, this, [this] { unitDoneTouched(); });
    m_done->show();

    m_table = new TableView(this);
    m_table->setGeometry(0, top, W, H - top);
    m_table->setDelegate(this);
    m_table->setDataSource(this);
    m_table->setBounces(false);
    m_table->show();
    refreshTableView();
}

void selectMemberViewController::refreshTableView()
{
    m_people.clear();
    QSet<QString> seen;
    for (const QString &key : relationKeys()) {
        const QList<Contact> rows =
            ContactDao::getContactByWhere(QStringLiteral("where ref_id=? and operate='U' and type <> 'O'"), {key});
        for (const Contact &c : rows) {
            if (seen.contains(c.mID().value_or(QString())))
                continue;
            seen.insert(c.mID().value_or(QString()));
            m_people.append(c);
        }
    }
    if (m_table)
        m_table->reloadData();
}

bool selectMemberViewController::containsContact(const QList<Contact> &set, const Contact &contact)
{
    for (const Contact &c : set)
        if (c.mID() == contact.mID())
            return true;
    return false;
}

QString selectMemberViewController::userIdsText(const QList<Contact> &set, const QString &ownId)
{
    QString text = ownId + QLatin1Char(',');
    for (const Contact &c : set)
        text.prepend(c.mID().value_or(QString()) + QLatin1Char(','));
    return text;
}

void selectMemberViewController::unitDoneTouched()
{
    if (m_CreateType == QLatin1String("CREATECHAT"))
        createChat();
    else if (m_CreateType == QLatin1String("CREATEGROUP"))
        popBackTo("CreateGroupViewController");
    else if (m_CreateType == QLatin1String("ADDGROUP"))
        popBackTo("GroupInfoViewController");
}

void selectMemberViewController::popBackTo(const char *className)
{
    NavigationController *nav = MainDrawer::navigationController();
    if (!nav)
        return;
    for (ViewController *screen : nav->viewControllers()) {
        if (qstrcmp(screen->metaObject()->className(), className) == 0) {
            nav->popToViewController(screen, true);
            return;
        }
    }
}

void selectMemberViewController::createChat()
{
    const QList<Contact> picked = m_selectedContact ? *m_selectedContact : QList<Contact>();
    if (picked.size() > kMaxChatMembers || picked.size() < kMinChatMembers) {
        showAlerHUD(QStringLiteral("添加的成员人数不能小于2人和大于200人"));
        return;
    }
    const QVariantMap params{{QStringLiteral("groupType"), QStringLiteral("3")},
                             {QStringLiteral("userIds"), userIdsText(picked, DataEngine::getInstance()->userId())},
                             {QStringLiteral("groupName"), QString()},
                             {QStringLiteral("groupTags"), QString()},
                             {QStringLiteral("toMountGroupId"), QString()}};
    ProgressHUDCalls::showHUDAddedTo(this, true);
    QPointer<selectMemberViewController> self(this);
    DataEngine::getInstance()->serverCall(
        QStringLiteral("createGrp"), params,
        [self](bool success, int, const std::optional<QString> &, const QVariant &, const QVariantMap &) {
            if (!self)
                return;
            ProgressHUD::hideHUDForView(self, true);
            const auto handler = [self](ChoiceDialog *d, int i) {
                if (self)
                    self->alertView(d, i);
            };
            AlertView *alert = nullptr;
            if (success) {
                // The new discussion group reaches the local directory by the usual refresh.
                DataEngine::getInstance()->getContactFromService();
                alert = new AlertView(QStringLiteral("提示"), QStringLiteral("创建成功！"), QStringLiteral("返回上一级"),
                                      {}, handler);
                alert->setTag(kSuccessAlertTag);
            } else {
                alert = new AlertView(QStringLiteral("提示"), QStringLiteral("创建失败！"), QStringLiteral("返回上一级"),
                                      {QStringLiteral("确定")}, handler);
                alert->setTag(kFailureAlertTag);
            }
            alert->show(self);
        });
}

void selectMemberViewController::alertView(ChoiceDialog *, int buttonIndex)
{
    if (buttonIndex != 0)
        return;
    MainDrawer::setNeedRefrsh(true);
    if (NavigationController *nav = MainDrawer::navigationController())
        nav->popToRootViewControllerAnimated(false);
}

int selectMemberViewController::numberOfRowsInSection(TableView *, int)
{
    return m_people.size();
}

TableViewCell *selectMemberViewController::cellForRowAtIndexPath(TableView *table, const IndexPath &indexPath)
{
    auto *cell = qobject_cast<selectMemberTableViewCell *>(
        table->dequeueReusableCellWithIdentifier(QStringLiteral("selectMemberTableViewCell")));
    if (!cell)
        cell = new selectMemberTableViewCell;
    const Contact contact = m_people.value(indexPath.row);
    cell->setContactSelected(m_selectedContact && containsContact(*m_selectedContact, contact));
    cell->setSelectMemberTableViewCell(contact);
    return cell;
}

qreal selectMemberViewController::heightForRowAtIndexPath(TableView *, const IndexPath &)
{
    return kRowHeight;
}

void selectMemberViewController::didSelectRowAtIndexPath(TableView *table, const IndexPath &indexPath)
{
    if (!m_selectedContact || indexPath.row < 0 || indexPath.row >= m_people.size())
        return;
    const Contact contact = m_people.at(indexPath.row);
    const auto it = std::find_if(m_selectedContact->begin(), m_selectedContact->end(),
                                 [&contact](const Contact &c) { return c.mID() == contact.mID(); });
    if (it != m_selectedContact->end())
        m_selectedContact->erase(it);
    else
        m_selectedContact->append(contact);
    table->deselectRowAtIndexPath(indexPath, false);
    table->reloadData();
}
