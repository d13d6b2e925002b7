/*
 * Builds and runs the information screen of one group, in one form for a group of the user's own
 * and another for a group found on the server. The opener sets the group id and the kind first,
 * because viewDidLoad reads both to choose what to build, which query to send and which buttons
 * the member strip gets. The query's answer then fills in the labels and, for the user's own
 * group, the creator, which decides the bottom button's role and whether labels can be edited. The
 * label list and the picked people sit behind shared pointers handed to the chooser and picker
 * screens, and viewWillAppear redraws from them on return. Commands go out through ScreenRequest
 * or GroupSteps, and most endings pass through closeToRoot.
 */
#include "groups/GroupInfoViewController.h"

#include "base/NotificationCenter.h"
#include "data/DataEngine.h"
#include "data/FileAddress.h"
#include "data/GroupAnswers.h"
#include "data/roads/GroupRoads.h"
#include "data/roads/SettledChanges.h"
#include "data/store/ContactDao.h"
#include "data/store/DataDictDao.h"
#include "data/TabRefresh.h"
#include "groups/EditGroupImgViewController.h"
#include "groups/GroupSteps.h"
#include "groups/QRcodeViewController.h"
#include "groups/selectMemberViewController.h"
#include "base/BroadcastNames.h"
#include "groups/ShowMemberViewController.h"
#include "platform/ChoiceDialog.h"
#include "platform/DeviceMetrics.h"
#include "platform/Gestures.h"
#include "platform/ImageLoader.h"
#include "platform/ImageNamed.h"
#include "platform/ImageView.h"
#include "base/JsonText.h"
#include "platform/LayoutConstraint.h"
#include "platform/NavigationController.h"
#include "platform/PlainLabel.h"
#include "platform/Switch.h"
#include "platform/UiLog.h"
#include "platform/ViewTags.h"
#include "widgets/screen/MainDrawer.h"
#include "widgets/members/PickerCompletion.h"
#include "widgets/screen/Routes.h"
#include "widgets/screen/ScreenRequest.h"

#include "ui_GroupInfoViewBody.h"

#include <QLabel>
#include <QPushButton>

using JsonText::textOf;

namespace {
using BroadcastNames::kContactChange;
// The group type of the label methods: reSetGroupLabel shows the add button for this value alone,
// so any other text acts as read-only.
const QString kEditable = QStringLiteral("0");
const QString kReadOnly = QStringLiteral("1");
// Left edges of the three label slots in the tag row. Each slot is 50 wide, so they cover 70 to
// 120, 135 to 185 and 200 to 250; kAddLabelX has to be kept in step with them.
constexpr int kLabelXs[3] = {70, 135, 200};
constexpr int kAddButtonSide = 30;
const QColor kRed(220, 60, 50);
const QColor kOrange(255, 135, 30);

// Formats a heading with a head count: the word "群成员" with a count of 12 gives "  群成员（12人）".
QString membersText(const QString &word, qsizetype count)
{
    return QStringLiteral("  %1（%2人）").arg(word).arg(count);
}

// Labels are the same when their dictdataValue is equal, whatever their other fields hold; two
// rows that both lack a value also count as equal.
bool containsLabel(const QList<DataDict> &set, const DataDict &entry)
{
    for (const DataDict &d : set)
        if (d.dictdataValue() == entry.dictdataValue())
            return true;
    return false;
}
} // namespace

// Observing starts here and not in viewDidLoad, so contactMessage can run while m_body is still
// null and the layout's widgets do not exist. Handlers reachable that early have to test m_body
// before touching m_ui.
GroupInfoViewController::GroupInfoViewController(QWidget *parent)
    : BaseViewController(parent)
    , m_ui(std::make_unique<Ui::GroupInfoViewBody>())
{
    NotificationCenter::defaultCenter().addObserver(this, kContactChange,
                                                    [this](const Notification &n) { contactMessage(n); });
}

GroupInfoViewController::~GroupInfoViewController()
{
    // The observer's callback holds a bare this, so it has to be taken out before the object is
    // gone.
    NotificationCenter::defaultCenter().removeObserver(this);
}

// These getters test m_body because the pointers inside m_ui mean nothing until setupUi has run in
// viewDidLoad; before that they return null.
ImageView *GroupInfoViewController::groupImg() const { return m_body ? m_ui->groupImg : nullptr; }
QLabel *GroupInfoViewController::Groupname() const { return m_body ? m_ui->Groupname : nullptr; }
QWidget *GroupInfoViewController::grptagsView() const { return m_body ? m_ui->grptagsView : nullptr; }
QLabel *GroupInfoViewController::groupnumber() const { return m_body ? m_ui->groupnumber : nullptr; }
Switch *GroupInfoViewController::btswitch() const { return m_body ? m_ui->btswitch : nullptr; }
QLabel *GroupInfoViewController::labelset() const { return m_body ? m_ui->labelset : nullptr; }
QPushButton *GroupInfoViewController::btqrcode() const { return m_body ? m_ui->btqrcode : nullptr; }
QPushButton *GroupInfoViewController::btOperate() const { return m_body ? m_ui->btOperate : nullptr; }

// An unknown creator counts as "not the creator". The emptiness test keeps an empty creator id
// from matching an empty user id, and it makes the answer false until queryGroupInfo has replied.
bool GroupInfoViewController::isCreator() const
{
    return !m_sCreateUser.isEmpty() && m_sCreateUser == DataEngine::getInstance()->userId();
}

// ---- loading ---------------------------------------------------------------------------

void GroupInfoViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    setStyleSheet(QStringLiteral("GroupInfoViewController { background: rgb(240,240,240); }"));
    m_body = new QWidget(this);
    m_ui->setupUi(m_body);
    m_body->setGeometry(bodyFrame());
    for (QLabel *label : {m_ui->Groupname, m_ui->groupnumber, m_ui->labelset})
        PlainText::apply(label);
    m_body->show();
    addTitleBarWithBackBtn(QStringLiteral("群资料"), true);

    // One list object shared with the label chooser (addtagbtn). After this point its contents are
    // changed in place; putting a new list here later would cut an open chooser off from this
    // screen.
    m_selectedLabel = std::make_shared<QList<DataDict>>();
    m_sCreateUser.clear();

    // The head image: round, and a tap for the editor.
    ImageView *head = m_ui->groupImg;
    head->setContentMode(ImageView::ScaleAspectFill);
    // Half the height as radius gives a full circle when the view is square.
    head->setCornerRadius(head->height() / 2.0);
    head->setImage(ImageNamed::image(QStringLiteral("empty_photo")));
    auto *tap = new TapGestureRecognizer(head);
    // The tap is connected for every viewer, since the creator is not known yet; onClickImage
    // decides at the time of the tap.
    connect(tap, &GestureRecognizer::recognized, this, [this] { onClickImage(); });

    // The label row: the caption, three hidden slots and the hidden add button.
    QWidget *tags = m_ui->grptagsView;
    auto *caption = new PlainLabel(QStringLiteral("标签:"), tags);
    caption->setObjectName(QStringLiteral("tagCaption"));
    caption->setGeometry(15, 12, 50, 36);
    caption->show(); // the body is already shown: a child added now stays hidden until shown
    for (int i = 0; i < 3; ++i) {
        auto *slot = new PlainLabel(tags);
        slot->setObjectName(QStringLiteral("taglabel%1").arg(i + 1));
        slot->setGeometry(kLabelXs[i], 12, 50, 36);
        slot->setAlignment(Qt::AlignCenter);
        slot->setStyleSheet(QStringLiteral("QLabel { color: white; background: rgb(65,105,225); border-radius: 15px; "
                                           "font-size: 12px; }"));
        slot->hide();
        m_taglabels[i] = slot;
    }
    m_btaddtag = new QPushButton(tags);
    m_btaddtag->setObjectName(QStringLiteral("btaddtag"));
    m_btaddtag->setFlat(true);
    m_btaddtag->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    m_btaddtag->setIcon(QIcon(QPixmap::fromImage(ImageNamed::image(QStringLiteral("addmore.png"),
                                                                   QSizeF(kAddButtonSide, kAddButtonSide)))));
    m_btaddtag->setIconSize(QSize(kAddButtonSide, kAddButtonSide));
    // kAddLabelX and kAddLabelY are centres, so half the side is taken off: with no label the
    // button's top left corner is (95 - 15, 30 - 15) = (80, 15).
    m_btaddtag->setGeometry(kAddLabelX[0] - kAddButtonSide / 2, kAddLabelY - kAddButtonSide / 2, kAddButtonSide,
                            kAddButtonSide);
    m_btaddtag->hide();
    connect(m_btaddtag, &QPushButton::clicked, this, [this] { addtagbtn(); });

    // The bottom button keeps its layout place plus its constraint's constant. It shows
    // once it has a role: until the reply says who is looking (and for good when no
    // reply comes) there is nothing it could do.
    m_btOperateY = m_ui->btOperate->y();
    m_ui->btOperate->hide();
    m_btVerconstraint = new LayoutConstraint(0, this);
    // The place is worked out from the stored layout top, not from the button's present one, so
    // setting the constant several times does not add up. With a layout top of 400, a constant of
    // -43 puts the button at 357.
    connect(m_btVerconstraint, &LayoutConstraint::constantChanged, this, [this](qreal c) {
        QPushButton *b = m_ui->btOperate;
        b->move(b->x(), m_btOperateY + qRound(c));
    });
    connect(m_ui->btOperate, &QPushButton::clicked, this, [this] { btOperateClick(); });
    connect(m_ui->btqrcode, &QPushButton::clicked, this, [this] { btqrcodeClick(); });
    connect(m_ui->btswitch, &Switch::valueChanged, this, [this](bool on) { btSwitchClick(on); });

    // A strip without buttons is the default; only the user's own group gets the add and done
    // buttons. A kind that matches neither branch below sends no query and leaves the bottom
    // button hidden.
    UnitView::Buttons buttons = UnitView::NoButton;
    if (m_grouptype == kPutong) {
        m_contact = ContactDao::getContactById(m_groupid);
        m_sTitle = m_contact ? GroupSteps::nameOf(*m_contact) : GroupSteps::nameOf(m_groupid);
        // Name, picture, switch and members come from local data, so the screen is filled before
        // the server answers; the query below adds only the creator and the labels.
        m_ui->Groupname->setText(m_sTitle);
        showHeadImage();
        // A change of the switch out (from another screen, or being found out) shows as asked.
        m_ui->btswitch->setOn(m_contact && GroupSteps::mutedShown(*m_contact));
        buttons = UnitView::AddButton | UnitView::DoneButton;
        m_groupuserarr = ContactDao::liveMembersOf(m_groupid);
        m_ui->groupnumber->setText(membersText(QStringLiteral("群成员"), m_groupuserarr.size()));
        queryGroupInfo();
    } else if (isStranger()) {
        m_groupuserarr.clear();
        // The role of a group found on the server is known from its kind alone, so the button
        // shows at once without waiting for a reply.
        setRole(QStringLiteral("申请入群"), kOrange, kRoleApply);
        m_ui->btswitch->hide();
        m_ui->labelset->hide();
        m_ui->switchBand->hide();
        // Moves the bottom button up by 43, now that the mute controls are hidden. The move is
        // made by the constantChanged handler, which therefore has to be connected before this
        // line.
        m_btVerconstraint->setConstant(-43);
        // The reply handler adds cells to m_groupUser, which is created further down, so it must
        // not run before this method has finished.
        queryStrangeGrpInfo();
    }

    // Without the group's row there is nothing to mute.
    m_ui->btswitch->setEnabled(m_contact.has_value());
    followSettledChanges();
    m_ui->btqrcode->setIcon(QIcon(QPixmap::fromImage(ImageNamed::image(QStringLiteral("二维码.png"), QSizeF(30, 30)))));
    m_ui->btqrcode->setIconSize(QSize(30, 30));

    // The strip, built afresh in the layout's place; touching a member opens the list.
    QWidget *placeholder = m_ui->groupUser;
    // Built last because its buttons depend on the kind chosen above. It takes only the geometry
    // of the layout's widget, which is then hidden.
    m_groupUser = new UnitView(placeholder->geometry(), buttons, m_body);
    m_groupUser->setObjectName(QStringLiteral("groupUser"));
    placeholder->hide();
    m_groupUser->setIsDeletable(false);
    // From here on, touches on cells arrive in extendCellTouched and the done button in
    // unitDoneTouched.
    m_groupUser->setDelegate(this);
    m_groupUser->show();
}

// A missing row and a row without a picture path both end at the placeholder, so a picture that
// has been removed does not linger on the screen.
void GroupInfoViewController::showHeadImage()
{
    const QString head = m_contact ? m_contact->mHEAD_IMG().value_or(QString()) : QString();
    if (head.isEmpty()) {
        m_ui->groupImg->setImage(ImageNamed::image(QStringLiteral("empty_photo")));
        return;
    }
    ImageLoader::sharedManager().setImageWithURL(m_ui->groupImg, FileAddress::absoluteUrl(head),
                                                 QStringLiteral("empty_photo"));
}

// Sets the text, the colour and the tag together, because btOperateClick acts on the tag alone: a
// new text without its tag would run the old command. It also shows the button, which viewDidLoad
// hides.
void GroupInfoViewController::setRole(const QString &title, const QColor &colour, int role)
{
    QPushButton *b = m_ui->btOperate;
    b->setText(title);
    b->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: none; border-radius: 5px; color: white; "
                                    "font-size: 17px; }")
                         .arg(colour.name()));
    ViewTags::setTag(b, role);
    b->show();
}

// Asks for the creator and the labels of the user's own group. On failure only the notice appears:
// the bottom button stays hidden and the labels stay read-only, since both wait for the creator.
void GroupInfoViewController::queryGroupInfo()
{
    ScreenRequest(this, QStringLiteral("queryGroupInfo"), {{QStringLiteral("groupId"), m_groupid}})
        .busy(this)
        .failureNotice(QStringLiteral("查询群信息失败！"))
        .done([this](const QVariant &data) {
            // A reply without "group" gives an empty map, hence an empty creator and no labels,
            // and the viewer is then treated as an ordinary member.
            const QVariantMap group = data.toMap().value(QStringLiteral("group")).toMap();
            // Has to be stored before isCreator() is asked below, which compares this field with
            // the signed-in user's id.
            m_sCreateUser = textOf(group, "createUser");
            const QString tags = textOf(group, "groupTags");
            const QList<DataDict> labels = getlabelDictArr(tags);
            if (isCreator()) {
                setRole(QStringLiteral("解散群"), kRed, kRoleDissolve);
                // The raw text goes along with the rows because an empty text still has to bring
                // up the creator's add button.
                Setlabellist(tags, labels, kEditable);
            } else {
                setRole(QStringLiteral("退群"), kRed, kRoleLeave);
                Setlabellist(tags, labels, kReadOnly);
            }
            // Keeps the labels in the shared list too: viewWillAppear draws from that list, so
            // without this the row would be emptied the next time the screen shows.
            addLabels(labels);
        })
        .send();
}

// Fills the screen of a group found on the server. It leaves m_sCreateUser empty, so isCreator()
// stays false and the labels are read-only.
void GroupInfoViewController::queryStrangeGrpInfo()
{
    ScreenRequest(this, QStringLiteral("queryStrangeGrpInfo"), {{QStringLiteral("groupId"), m_groupid}})
        .busy(this)
        .failureNotice(QStringLiteral("查询群信息失败！"))
        .done([this](const QVariant &data) {
            const QVariantMap reply = data.toMap();
            const QVariantMap userGroup = reply.value(QStringLiteral("userGroup")).toMap();
            const QString tags = textOf(userGroup, "groupTags");
            const QList<DataDict> labels = getlabelDictArr(tags);
            Setlabellist(tags, labels, kReadOnly);
            addLabels(labels);
            m_sTitle = textOf(userGroup, "groupName");
            m_ui->Groupname->setText(m_sTitle);
            // Each administrator goes both into m_groupuserarr, from which viewWillAppear rebuilds
            // the strip and extendCellTouched fills the list screen, and into the strip now, since
            // the screen may already be showing.
            for (const Contact &member : GroupAnswers::strangeGroupMembers(data)) {
                m_groupuserarr.append(member);
                m_groupUser->addNewUnit(member);
            }
            m_groupUser->showEnd();
            m_ui->groupnumber->setText(membersText(QStringLiteral("群管理员"), m_groupuserarr.size()));
        })
        .send();
}

void GroupInfoViewController::viewWillAppear(bool animated)
{
    BaseViewController::viewWillAppear(animated);
    if (!m_body)
        return;
    // The strip is rebuilt from nothing on each appearance, because the picker may have added or
    // removed people in m_selecteduser in the meantime.
    m_groupUser->removeAll();
    for (const Contact &member : std::as_const(m_groupuserarr))
        m_groupUser->addNewUnit(member);
    // Counts picked people who are members already. They get no second cell and are taken off the
    // total: 5 members and 3 picked, 1 of them a member, give 5 - 1 + 3 = 7, which matches the 5 +
    // 2 cells in the strip.
    qsizetype alreadyMembers = 0;
    const QList<Contact> picked = m_selecteduser ? m_selecteduser->contacts() : QList<Contact>();
    for (const Contact &person : picked) {
        const bool member = std::any_of(m_groupuserarr.cbegin(), m_groupuserarr.cend(), [&person](const Contact &c) {
            // A missing id is compared as an empty one, so two people without ids count as the
            // same person.
            return c.mID().value_or(QString()) == person.mID().value_or(QString());
        });
        if (member)
            ++alreadyMembers;
        else
            m_groupUser->addNewUnit(person);
    }
    // The right end, the add cell in sight, each cell whole, whatever the appends were
    // scrolling to.
    m_groupUser->showEnd();
    // A strange group lists its administrators, whenever the screen shows.
    m_ui->groupnumber->setText(membersText(isStranger() ? QStringLiteral("群管理员") : QStringLiteral("群成员"),
                                           m_groupuserarr.size() - alreadyMembers + picked.size()));
    // The row is read again because the name or the picture may have been changed on a screen
    // opened from here.
    if (m_grouptype == kPutong) {
        m_contact = ContactDao::getContactById(m_groupid);
        showHeadImage();
        m_sTitle = m_contact ? GroupSteps::nameOf(*m_contact) : GroupSteps::nameOf(m_groupid);
        m_ui->Groupname->setText(m_sTitle);
    }
    // Draws the labels as the chooser left them in the shared list. Before the creator is known
    // this is read-only; the reply of queryGroupInfo then brings the add button.
    reSetGroupLabel(m_selectedLabel ? *m_selectedLabel : QList<DataDict>(),
                    m_grouptype == kPutong && isCreator() ? kEditable : kReadOnly);
}

void GroupInfoViewController::showAlertHUD(const QString &text)
{
    NoticeOverlay::Options options;
    options.duration = 1.5;
    options.fadeSeconds = 0.5;
    // Without a body the notice goes to the middle of the screen. Otherwise it follows the bottom
    // button's present top, shifted or not: a body at 60 and a button at 400 give 60 + 400 + 120 =
    // 580.
    QPointF centre(width() / 2.0, height() / 2.0);
    if (m_body)
        centre.setY(m_body->y() + m_ui->btOperate->y() + 120);
    NoticeOverlay::show(this, text, centre, options);
}

// ---- labels ----------------------------------------------------------------------------

QList<DataDict> GroupInfoViewController::getlabelDictArr(const QString &labelText)
{
    // A group's label text names its labels.
    return DataDictDao::labelsOf(labelText, DataDictDao::LabelKey::Name);
}

// Looks the rows up by label name, then draws them as the longer form does.
void GroupInfoViewController::Setlabellist(const QString &labelText, const QString &groupType)
{
    Setlabellist(labelText, getlabelDictArr(labelText), groupType);
}

void GroupInfoViewController::Setlabellist(const QString &labelText, const QList<DataDict> &rows,
                                           const QString &groupType)
{
    // The slots and the add button do not exist before viewDidLoad.
    if (!m_body)
        return;
    // No labels: an editable list shows only its add button; a read-only one stays as it is.
    if (labelText.isEmpty() && groupType != kEditable)
        return;
    reSetGroupLabel(rows, groupType);
}

// Draws the label row from the given rows without touching m_selectedLabel, so a caller that wants
// the labels kept has to store them itself.
void GroupInfoViewController::reSetGroupLabel(const QList<DataDict> &rows, const QString &groupType)
{
    if (!m_body)
        return;
    // All slots are hidden first, so that going from three labels to one leaves no old label
    // behind.
    for (QLabel *slot : m_taglabels)
        slot->hide();
    m_btaddtag->hide();
    // Only the first three rows are drawn. The limit also keeps the index into kAddLabelX within
    // its four entries: 5 rows give shown = 3 and the button's left edge at 290 - 15 = 275, while
    // 1 row gives 160 - 15 = 145.
    const int shown = int(qMin<qsizetype>(rows.size(), 3));
    for (int i = 0; i < shown; ++i) {
        m_taglabels[i]->setText(rows.at(i).dictdataValue().value_or(QString()));
        m_taglabels[i]->show();
    }
    m_btaddtag->move(kAddLabelX[shown] - kAddButtonSide / 2, kAddLabelY - kAddButtonSide / 2);
    m_btaddtag->setVisible(groupType == kEditable);
}

// Merges rows into the shared list, skipping values already there. It never removes any, so labels
// chosen earlier survive a reply that does not name them.
void GroupInfoViewController::addLabels(const QList<DataDict> &rows)
{
    if (!m_selectedLabel)
        return;
    for (const DataDict &row : rows)
        if (!containsLabel(*m_selectedLabel, row))
            m_selectedLabel->append(row);
}

// ---- taps ------------------------------------------------------------------------------

void GroupInfoViewController::onClickImage()
{
    // Only the creator of a group of the user's own may change its picture. Until the creator is
    // known, a tap does nothing.
    if (m_grouptype != kPutong || !isCreator())
        return;
    auto *editor = new EditGroupImgViewController;
    editor->setGroupId(m_groupid);
    Routes::push(editor);
}

void GroupInfoViewController::addtagbtn()
{
    auto *chooser = new selectLabelViewController;
    // The chooser gets the shared list itself, not a copy, so what it changes there is drawn by
    // viewWillAppear on return.
    chooser->setSelectedLabel(m_selectedLabel);
    chooser->setSLabelType(QStringLiteral("resetgrouplable"));
    chooser->setGroupId(m_groupid);
    Routes::push(chooser);
}

void GroupInfoViewController::extendCellTouched(UnitCell *cell)
{
    NavigationController *nav = MainDrawer::navigationController();
    if (!cell || !nav)
        return;
    // The add cell is told from a person's cell by its tag alone.
    if (ViewTags::tag(cell) == UnitView::kAddCellTag) {
        auto *picker = new selectMemberViewController;
        // The picker works on the same selection object that viewWillAppear and unitDoneTouched
        // read, so no result has to be passed back.
        picker->setSelectedContact(m_selecteduser);
        picker->setCreateType(PickerCompletion::kAddGroup);
        nav->pushViewController(picker, false);
        return;
    }
    // Viewing the members leaves the group's chat in the session list.
    auto *list = new ShowMemberViewController;
    // For the user's own group the list screen gets the group's row. A group found on the server
    // has no row here, so the people already fetched are handed over instead.
    if (m_grouptype == kPutong) {
        list->setCreateType(ShowMemberViewController::kShowUser);
        list->setCurOrgContact(m_contact);
    } else {
        list->setGroupuserlist(m_groupuserarr);
        list->setCreateType(ShowMemberViewController::kShowAdmin);
    }
    nav->pushViewController(list, false);
}

// ---- pushed changes --------------------------------------------------------------------

void GroupInfoViewController::contactMessage(const Notification &notification)
{
    // Picks out changes that concern this group; a kind other than the two handled below leaves
    // the screen as it is.
    const GroupSteps::Change change = GroupSteps::changeOf(notification, m_groupid);
    if (change.kind == GroupSteps::Change::Renamed) {
        // The name is looked up by the group's id and not taken from the stored m_contact, which
        // still holds the row as it was before the rename.
        m_sTitle = GroupSteps::nameOf(m_groupid);
        // The notification can come before viewDidLoad; the title is kept in m_sTitle, and the
        // label is set only if it exists.
        if (m_body)
            m_ui->Groupname->setText(m_sTitle);
    } else if (change.kind == GroupSteps::Change::Ended) {
        // The group is gone: nothing on this screen may send another command.
        Routes::backToTab(Routes::Tab::AddressBook, false);
    }
}

// ---- commands --------------------------------------------------------------------------

void GroupInfoViewController::btqrcodeClick()
{
    GroupSteps::askForQrCode(this, m_groupid, QStringLiteral("获取群组二维码失败！"),
                             [this](const QString &source) { setQrCode(source); });
}

void GroupInfoViewController::setQrCode(const QString &url)
{
    auto *qr = new QRcodeViewController;
    qr->setModalTransitionStyle(ViewController::CrossDissolve);
    qr->setStrurl(url);
    presentViewController(qr, true);
}

void GroupInfoViewController::followSettledChanges()
{
    // The switch, the name and the labels as another screen (or this one opened again)
    // left them, or as the finding of a change whose answer was lost found them.
    if (m_grouptype == kPutong) {
        // Takes over the stored row whole, so that the next btSwitchClick starts from the current
        // flags and not from the ones read when the screen opened.
        GroupSteps::followChanges(this, m_groupid, m_ui->btswitch, [this](const Contact &stored) {
            m_contact = stored;
            m_sTitle = GroupSteps::nameOf(stored);
            m_ui->Groupname->setText(m_sTitle);
            showHeadImage();
        });
    }
    // The signal reports changes for any group, hence the id test. Its tags are looked up by Id,
    // whereas the text in a server reply goes through getlabelDictArr by Name; mixing the two keys
    // would find the wrong rows or none. The list is overwritten in place, so a chooser sharing it
    // sees the same labels.
    connect(&SettledChanges::instance(), &SettledChanges::groupTagsChanged, this,
            [this](const QString &groupId, const QString &tags) {
                if (groupId != m_groupid || !m_selectedLabel)
                    return;
                *m_selectedLabel = DataDictDao::labelsOf(tags, DataDictDao::LabelKey::Id);
                reSetGroupLabel(*m_selectedLabel, m_grouptype == kPutong && isCreator() ? kEditable : kReadOnly);
            });
}

void GroupInfoViewController::btSwitchClick(bool on)
{
    // m_contact is the row the change starts from; the row handed back replaces it, so a second
    // switch builds on the first.
    GroupSteps::setMuted(this, m_ui->btswitch, m_contact, on,
                         {QStringLiteral("设置"), QStringLiteral("设置成功！"), QStringLiteral("设置失败！")},
                         [this](const Contact &stored) { m_contact = stored; });
}

// Each id is put in front of the text so far: picking a, b and c in that order gives "c,b,a,". An
// empty selection gives an empty text, which unitDoneTouched keeps from being sent.
QString GroupInfoViewController::userIdsText(const MemberSelection &picked)
{
    QString text;
    for (const Contact &c : picked.contacts())
        text.prepend(MemberSelection::idOf(c) + QLatin1Char(','));
    return text;
}

// Sends the picked people as new members. Nothing is sent while the selection is empty; picking
// alone changes only the strip and the count.
void GroupInfoViewController::unitDoneTouched(QAbstractButton *)
{
    if (!m_selecteduser || m_selecteduser->isEmpty()) {
        showAlertHUD(QStringLiteral("您未新增群成员！"));
        return;
    }
    ScreenRequest(this, GroupRoads::addMembers(m_groupid, userIdsText(*m_selecteduser)))
        .busy(this)
        .done([this](const QVariant &) {
            // They are members now: a second done must not send them again.
            m_selecteduser->clear();
            showClosingAlert(QStringLiteral("添加群成员成功！"), QStringLiteral("返回上一级"), {});
        })
        .fail([this](const ScreenRequest::Reply &reply) {
            // The server took the members, but the request still ended as a failure. The selection
            // is cleared as after a success, so the same people are not sent twice, and the screen
            // stays open with a notice. A refusal keeps the selection and ends in the closing
            // alert below.
            if (reply.accepted()) {
                m_selecteduser->clear();
                showAlertHUD(CommandRoad::outcomeText(QStringLiteral("添加群成员"), reply));
                return;
            }
            showClosingAlert(CommandRoad::failureText(QStringLiteral("添加群成员失败！"), reply),
                             QStringLiteral("返回上一级"), {QStringLiteral("确定")});
        })
        .send();
}

void GroupInfoViewController::btOperateClick()
{
    // The tag set by setRole picks the command. Dissolving and leaving run only from the
    // confirmation's callback, while an application is sent straight away.
    const int role = ViewTags::tag(m_ui->btOperate);
    if (role == kRoleDissolve)
        GroupSteps::confirmLeaving(this, true, QStringLiteral("您确定解散当前群吗？"), [this] { dropGroup(); });
    else if (role == kRoleLeave)
        GroupSteps::confirmLeaving(this, false, QStringLiteral("您确定退出当前群吗？"), [this] { QuitGroup(); });
    else if (role == kRoleApply)
        AppleToJoinGroup();
}

// The button index is ignored: whichever button closes the alert, after a success or a failure,
// the screen goes back to the root.
void GroupInfoViewController::alertView(ChoiceDialog *, int)
{
    // The screen's closing alerts; its confirmations answer on their own
    // (GroupSteps::confirmLeaving).
    closeToRoot();
}

// For messages that end the screen's work. A message after which the user should stay here belongs
// in showAlertHUD instead.
void GroupInfoViewController::showClosingAlert(const QString &message, const QString &cancel, const QStringList &others)
{
    auto *alert = new AlertView(QStringLiteral("提示"), message, cancel, others,
                                [this](ChoiceDialog *d, int i) { alertView(d, i); });
    alert->show(this);
}

void GroupInfoViewController::closeToRoot()
{
    // Set before the pop, so that the request to reload already stands when the root screen comes
    // back; it is also set when there is no navigation controller to pop.
    TabRefresh::setNeeded(true);
    if (NavigationController *nav = MainDrawer::navigationController())
        nav->popToRootViewControllerAnimated(true);
}

// The true argument selects dissolving, where QuitGroup passes false for leaving. The callback
// closes the screen.
void GroupInfoViewController::dropGroup()
{
    GroupSteps::leave(this, m_groupid, true,
                      {QStringLiteral("解散群组"), QStringLiteral("解散群组成功！"), QStringLiteral("解散群组失败!")},
                      [this] { closeToRoot(); });
}

void GroupInfoViewController::QuitGroup()
{
    // A refusal says the server's own words.
    GroupSteps::leave(this, m_groupid, false, {QStringLiteral("退出群组"), QStringLiteral("退出群组成功！"), QString()},
                      [this] { closeToRoot(); });
}

void GroupInfoViewController::AppleToJoinGroup()
{
    // One handler takes both outcomes, and either way the alert leads back to the root, so the
    // apply button cannot be pressed again on this screen once the alert is answered.
    ScreenRequest(this, GroupRoads::applyToJoin(m_groupid))
        .busy(this)
        .replied([this](const ScreenRequest::Reply &reply) {
            // The application went in; a delta that could not be stored is logged.
            if (reply.accepted())
                showClosingAlert(QStringLiteral("申请入群成功！"), QStringLiteral("返回上一级"), {});
            else
                showClosingAlert(CommandRoad::failureText(QStringLiteral("申请入群失败！"), reply),
                                 QStringLiteral("返回上一级"), {QStringLiteral("确定")});
        })
        .send();
}
