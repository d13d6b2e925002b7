/*
 * Turns one read of the contact store into the tab's three sets of data: the relation sections,
 * the groups and the discussion groups. Loading, showing and the two broadcasts all end in
 * refreshTableView, which sorts the rows, renews the counts and reloads the table; the table then
 * calls back for headers, rows and cells, which are built from m_alldata alone. Header taps change
 * m_selectedArr, which holds table positions and not relations, and reload again. Tiles, search
 * bar and rows only push other screens through Routes.
 */
#include "contacts/ABookViewController.h"

#include "base/NotificationCenter.h"
#include "contacts/LocalAddressViewController.h"
#include "contacts/SearchGroupViewController.h"
#include "contacts/ShowStudentTableViewCell.h"
#include "contacts/ShowStudentViewController.h"
#include "data/FileAddress.h"
#include "data/store/ContactDao.h"
#include "base/BroadcastNames.h"
#include "platform/DeviceMetrics.h"
#include "platform/Gestures.h"
#include "platform/ImageLoader.h"
#include "platform/ImageNamed.h"
#include "platform/ImageView.h"
#include "platform/PlainLabel.h"
#include "platform/SearchBar.h"
#include "platform/UiLog.h"
#include "widgets/screen/Routes.h"

#include "ui_AddressBookHomeView.h"

#include <QHash>
#include <QPushButton>
#include <QTimer>

namespace {
using BroadcastNames::kPublicAttention;
// Also the last entry of relationKeys; doButton and numberOfRowsInSection compare against it to
// give this one section its special treatment.
const QString kInstruStudent = QStringLiteral("InstruStudent");
// The department label is no member of the cell class, so cellForRowAtIndexPath finds it again in
// a reused cell by this object name.
const QString kDeptLabelName = QStringLiteral("deptLabel");

QFont systemFont(int pixelSize, bool bold = false)
{
    QFont font;
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}
}

// The three relation lists run in parallel: index i names the key, the title and the picture of
// one relation, and the index order is the order of the sections. An entry added, removed or moved
// in one must be changed likewise in the other two, since refreshTableView indexes all three by
// the key's position.
const QStringList &ABookViewController::relationKeys()
{
    static const QStringList keys = {QStringLiteral("Friend"),     QStringLiteral("Classmate"),
                                     QStringLiteral("Workmate"),   QStringLiteral("Roommate"),
                                     QStringLiteral("Teacher"),    QStringLiteral("Instructor"),
                                     QStringLiteral("ClassStudent"), kInstruStudent};
    return keys;
}

const QStringList &ABookViewController::relationTitles()
{
    static const QStringList titles = {QStringLiteral("我的好友"),   QStringLiteral("我的同学"),
                                       QStringLiteral("我的同事"),   QStringLiteral("我的舍友"),
                                       QStringLiteral("我的老师"),   QStringLiteral("我的辅导员"),
                                       QStringLiteral("我授科的学生"), QStringLiteral("我辅导的学生")};
    return titles;
}

// "ClassStudent" and "InstruStudent" share a picture, yet it is listed twice to keep the indexes
// in step with the keys.
const QStringList &ABookViewController::relationPictures()
{
    static const QStringList pictures = {QStringLiteral("myfriend.png"),   QStringLiteral("myclassmate.png"),
                                         QStringLiteral("myworkmate.png"), QStringLiteral("myroommate.png"),
                                         QStringLiteral("myteacher.png"),  QStringLiteral("myinstructor.png"),
                                         QStringLiteral("mystudent.png"),  QStringLiteral("mystudent.png")};
    return pictures;
}

ABookViewController::ABookViewController(QWidget *parent)
    : BaseViewController(parent)
{
    // The tab is its own observer on the main thread: a post from the push thread
    // arrives queued, and none arrives once the tab is gone.
    NotificationCenter::defaultCenter().addObserver(this, kPublicAttention,
                                                    [this](const Notification &) { scheduleRefresh(); });
    // A change of the directory (a group founded, found out after its answer was lost)
    // shows in the group counts at once.
    NotificationCenter::defaultCenter().addObserver(this, BroadcastNames::kContactChange,
                                                    [this](const Notification &) { scheduleRefresh(); });
}

// Defined here because the layout class held by m_ui is only forward-declared in the header, and
// the unique_ptr needs the complete type to delete it.
ABookViewController::~ABookViewController()
{
    NotificationCenter::defaultCenter().removeObserver(this);
}

// These accessors return null until viewDidLoad has created m_ui, so callers that may run earlier
// must test the result, as refreshTableView does for the table.
TableView *ABookViewController::frequentlyTable() const { return m_ui ? m_ui->frequentlyTable : nullptr; }
SearchBar *ABookViewController::searchLinkman() const { return m_ui ? m_ui->searchLinkman : nullptr; }
QWidget *ABookViewController::GrpView() const { return m_ui ? m_ui->GrpView : nullptr; }
QWidget *ABookViewController::ChatView() const { return m_ui ? m_ui->ChatView : nullptr; }
QWidget *ABookViewController::MobileAdress() const { return m_ui ? m_ui->MobileAdress : nullptr; }
QWidget *ABookViewController::headview() const { return m_ui ? m_ui->headview : nullptr; }

// The order matters: the layout must exist before the tiles are dressed, and the tiles' labels
// must exist before the closing refreshTableView, whose showCounts writes the numbers into them.
void ABookViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    setStyleSheet(QStringLiteral("ABookViewController { background: white; }"));
    addTitleBarWithBackBtn(QStringLiteral("通讯录"));

    const int W = int(DeviceMetrics::screenSize().width());
    m_content = new QWidget(this);
    m_ui = std::make_unique<Ui::AddressBookHomeView>();
    m_ui->setupUi(m_content);
    m_content->setGeometry(bodyFrame());
    const int contentHeight = bodyFrame().height();
    // The tab bar lies over the bottom of the tab; the table ends above it.
    m_ui->frequentlyTable->setGeometry(0, 0, W, contentHeight - 49);

    dressTile(m_ui->GrpView, QColor(254, 127, 135), QStringLiteral("icon_groups.png"), QRect(28, 15, 36, 23),
              &m_grpLabel, &ABookViewController::onClickGrpImg);
    dressTile(m_ui->ChatView, QColor(88, 188, 255), QStringLiteral("icon_chats.png"), QRect(30, 15, 32, 24),
              &m_chatLabel, &ABookViewController::onClickChatImg);
    // This caption never changes, so the label is kept in a local and not in a member as the two
    // counted ones are.
    QLabel *mobileLabel = nullptr;
    dressTile(m_ui->MobileAdress, QColor(92, 200, 145), QStringLiteral("icon_tels.png"), QRect(37, 15, 18, 24),
              &mobileLabel, &ABookViewController::onClickMobileImg);
    mobileLabel->setText(QStringLiteral("手机联系人"));
    // Shown once the tiles hold their pictures and words: the tab is often made in a
    // window already on screen, where children added to a shown widget stay hidden.
    m_content->show();

    TableView *table = m_ui->frequentlyTable;
    table->setDataSource(this);
    table->setDelegate(this);
    table->setBounces(false);
    table->setAlwaysBounceVertical(false);
    // A plain QWidget paints a style sheet background only with this attribute set. The #headview
    // selector keeps the white from spreading to the tiles and the search bar inside it.
    m_ui->headview->setAttribute(Qt::WA_StyledBackground, true);
    m_ui->headview->setStyleSheet(QStringLiteral("#headview { background: white; }"));
    table->setTableHeaderView(m_ui->headview);

    SearchBar *bar = m_ui->searchLinkman;
    bar->setShowsCancelButton(false);
    bar->setPlaceholder(QString());
    bar->setShouldBeginEditing([this] { return searchBarShouldBeginEditing(); });
    connect(bar, &SearchBar::textDidChange, this, [] { qCDebug(lcUi) << "搜索框的点击事件"; });

    refreshTableView();
}

// Gives a bare layout widget its colour, icon, caption and tap action. The new caption comes back
// empty through label, and the caller or showCounts fills in the text; handler is the member
// function that runs on a tap.
void ABookViewController::dressTile(QWidget *tile, const QColor &background, const QString &icon,
                                    const QRect &iconFrame, QLabel **label,
                                    void (ABookViewController::*handler)())
{
    tile->setAttribute(Qt::WA_StyledBackground, true);
    // The selector is built from the tile's object name, so the colour and the rounded corners
    // apply to the tile and not to the icon or caption inside. For the groups tile the colour part
    // reads rgb(254,127,135).
    tile->setStyleSheet(QStringLiteral("#%1 { background: rgb(%2,%3,%4); border-radius: 5px; }")
                            .arg(tile->objectName())
                            .arg(background.red())
                            .arg(background.green())
                            .arg(background.blue()));
    auto *image = new ImageView(ImageNamed::image(icon), tile);
    image->setContentMode(ImageView::ScaleAspectFit);
    image->setGeometry(iconFrame);
    *label = new PlainLabel(tile);
    (*label)->setGeometry(0, 43, 93, 12);
    (*label)->setAlignment(Qt::AlignCenter);
    (*label)->setFont(systemFont(13, true));
    (*label)->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    // The recognizer is a child of the tile and goes with it; the connection has this object as
    // its context, so the handler is not called once the controller is gone.
    auto *tap = new TapGestureRecognizer(tile);
    connect(tap, &GestureRecognizer::recognized, this, [this, handler] { (this->*handler)(); });
    tile->setCursor(Qt::PointingHandCursor);
}

// Reads at once and not through scheduleRefresh, so the lists are renewed before this call returns
// and the tab does not come up with the old ones.
void ABookViewController::viewWillAppear(bool animated)
{
    BaseViewController::viewWillAppear(animated);
    qCDebug(lcUi) << "刷新通讯录";
    refreshTableView();
}

void ABookViewController::scheduleRefresh()
{
    // A check-in stores many messages at once and each posts the broadcast; one
    // re-read after the burst shows the same as one per post.
    if (m_refreshPosted)
        return;
    m_refreshPosted = true;
    // A zero timer fires once control is back in the event loop, after the posts already being
    // handled. Passing this as the context drops the call if the tab is destroyed first.
    QTimer::singleShot(0, this, [this] {
        // Cleared before the read, so a broadcast that arrives during the refresh schedules
        // another one and is not lost.
        m_refreshPosted = false;
        refreshTableView();
    });
}

// Everything is rebuilt from scratch: rows are sorted into groups, discussion groups and relation
// members, then the non-empty relations become sections. It must run on the thread of the widgets,
// since it ends by writing labels and reloading the table.
void ABookViewController::refreshTableView()
{
    // A tab not yet shown reads the directory when its view loads: the tab bar refreshes
    // every tab after each switch and at sign-in, and a scan of a directory of tens of
    // thousands of rows for a view nobody has seen would hold the window for nothing.
    if (!isViewLoaded())
        return;
    // One pass over the live directory serves the eight relation lists and both tile
    // counts; each list keeps the store's order, as a read of its own would.
    const QStringList &keys = relationKeys();
    const QList<Contact> rows = ContactDao::livePeopleOfAndGroups(keys);

    // Maps a relation key to its index, "Friend" to 0 and "InstruStudent" to 7, so that each row
    // finds its list by one lookup instead of a search through the keys.
    QHash<QString, int> position;
    for (int i = 0; i < keys.size(); ++i)
        position.insert(keys[i], i);
    QVector<QList<Contact>> members(keys.size());
    m_groupdata.clear();
    m_chatdata.clear();
    for (const Contact &row : rows) {
        // A missing type reads as an empty string and matches neither kind. The two tests do not
        // end the pass for a row: one counted as a group still reaches the member test below,
        // where its mTYPE decides.
        const QString orgType = row.mORG_TYPE().value_or(QString());
        if (orgType == QLatin1String("Group"))
            m_groupdata.append(row);
        else if (orgType == QLatin1String("Chat"))
            m_chatdata.append(row);
        const std::optional<QString> type = row.mTYPE();
        if (!type || *type == QLatin1String("O"))
            continue; // a unit, group or bucket node is no member
        // A row without a REF_ID looks up the empty string, which is no relation key, so it is
        // left out, as is a row filed under an unknown key.
        const auto at = position.constFind(row.mREF_ID().value_or(QString()));
        if (at != position.cend())
            members[at.value()].append(row);
    }

    // The expanded positions stay as they are: a position keeps its state whichever
    // relation lands there.
    m_alldata.clear();
    // Empty relations are skipped, so a section number is not a relation index. If only
    // "Classmate" (1) and "Teacher" (4) have members, they become sections 0 and 1. Code that
    // needs to know the relation must read CellKey.
    for (int i = 0; i < keys.size(); ++i) {
        if (!members[i].isEmpty())
            m_alldata.append({relationTitles()[i], keys[i], relationPictures()[i], members[i]});
    }
    showCounts();
    if (TableView *table = frequentlyTable())
        table->reloadData();
}

// Either label may still be null before its tile is dressed, hence the tests. The numbers are the
// sizes of the lists the last refresh left.
void ABookViewController::showCounts()
{
    if (m_grpLabel)
        m_grpLabel->setText(QStringLiteral("群组(%1)").arg(m_groupdata.size()));
    if (m_chatLabel)
        m_chatLabel->setText(QStringLiteral("讨论组(%1)").arg(m_chatdata.size()));
}

// Positions are stored as decimal text, so section 2 is expanded when the list contains "2".
bool ABookViewController::isExpanded(int section) const
{
    return m_selectedArr.contains(QString::number(section));
}

void ABookViewController::onClickGrpImg()
{
    Routes::push(Routes::groupLists(Routes::GroupList::Groups), true);
}

void ABookViewController::onClickChatImg()
{
    Routes::push(Routes::groupLists(Routes::GroupList::DiscussionGroups), true);
}

void ABookViewController::onClickMobileImg()
{
    Routes::push(new LocalAddressViewController);
}

// Returning false refuses the edit, so the bar takes no text itself; the search screen has been
// pushed by then.
bool ABookViewController::searchBarShouldBeginEditing()
{
    Routes::push(new SearchGroupViewController, true);
    return false;
}

// Toggles one section. The tag carries the position: 103 gives section 3 and key "3".
void ABookViewController::doButton(int tag)
{
    const int section = tag - kHeaderButtonTagBase;
    const QString key = QString::number(section);
    qCDebug(lcUi).noquote() << QStringLiteral("点击索引：%1").arg(key);
    // Tested before the relation is looked at, so a position already marked is unmarked whatever
    // list now stands there.
    if (m_selectedArr.contains(key)) {
        // The bounds test comes first because m_alldata may have shrunk since the header was
        // built, and it guards the indexing that follows it.
        m_selectedArr.removeAll(key);
    } else if (section >= 0 && section < m_alldata.size() && m_alldata[section].CellKey == kInstruStudent) {
        // The counsellor's students are listed on a screen of their own.
        auto *screen = new ShowStudentViewController;
        screen->setSref_id(kInstruStudent);
        screen->setMyStudentType(QStringLiteral("SHOW_MYSTUDENT"));
        Routes::push(screen);
    } else {
        // Reached only when the key is absent, so a position is stored at most once.
        m_selectedArr.append(key);
    }
    // Row counts and arrows are worked out when the table asks for them, so the change shows only
    // after a reload.
    if (TableView *table = frequentlyTable())
        table->reloadData();
}

// ---- the table ----

int ABookViewController::numberOfSectionsInTableView(TableView *)
{
    return int(m_alldata.size());
}

// A collapsed section reports no rows. The counselled students report none even when their
// position is marked, which can happen when a refresh moves that list to a position expanded
// earlier for another relation.
int ABookViewController::numberOfRowsInSection(TableView *, int section)
{
    if (section < 0 || section >= m_alldata.size() || !isExpanded(section))
        return 0;
    const Section &s = m_alldata[section];
    return s.CellKey == kInstruStudent ? 0 : int(s.Celllist.size());
}

qreal ABookViewController::heightForRowAtIndexPath(TableView *, const IndexPath &)
{
    return kRowHeight;
}

qreal ABookViewController::heightForHeaderInSection(TableView *, int)
{
    return kHeaderHeight;
}

qreal ABookViewController::heightForFooterInSection(TableView *, int)
{
    return kFooterHeight;
}

QWidget *ABookViewController::viewForFooterInSection(TableView *, int)
{
    return nullptr;
}

// Builds a new header on each call. The member count and the arrow are fixed at that moment, so a
// change to either needs a reload.
QWidget *ABookViewController::viewForHeaderInSection(TableView *table, int section)
{
    if (section < 0 || section >= m_alldata.size())
        return nullptr;
    const Section &s = m_alldata[section];
    auto *header = new QWidget;
    header->resize(320, kHeaderHeight);
    header->setAttribute(Qt::WA_StyledBackground, true);
    header->setStyleSheet(QStringLiteral("background: white;"));
    auto *icon = new ImageView(ImageNamed::image(s.CellPic), header);
    icon->setGeometry(5, 15, 20, 20);
    icon->setCornerRadius(10);
    icon->setContentMode(ImageView::ScaleAspectFill);
    // Title and size are joined, for example "我的好友(12)" for twelve friends.
    auto *title = new PlainLabel(QStringLiteral("%1(%2)").arg(s.Cellname).arg(s.Celllist.size()), header);
    title->setGeometry(30, 15, table->width() - 30, 20);
    title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    title->setFont(systemFont(14));
    title->setStyleSheet(QStringLiteral("color: black; background: transparent;"));
    auto *arrow = new ImageView(
        ImageNamed::image(isExpanded(section) ? QStringLiteral("expanded.png") : QStringLiteral("unexpand.png")),
        header);
    arrow->setGeometry(table->width() - 30, 20, 10, 10);
    arrow->setContentMode(ImageView::ScaleAspectFit);
    // Only the upper 40 points of the header answer a tap.
    auto *button = new QPushButton(header);
    button->setGeometry(0, 0, 320, 40);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    // The lambda holds the number by value, so the button keeps the position it was built for:
    // section 2 gives tag 102, from which doButton gets 2 back. The property carries the same
    // number on the button itself.
    const int tag = kHeaderButtonTagBase + section;
    button->setProperty("tag", tag);
    connect(button, &QPushButton::clicked, this, [this, tag] { doButton(tag); });
    return header;
}

// Styling and the extra label belong to the creation of a cell, the person's data to each call.
// Work put on the wrong side would either pile up in reused cells or leave the previous person's
// data showing.
TableViewCell *ABookViewController::cellForRowAtIndexPath(TableView *table, const IndexPath &indexPath)
{
    // The cast is unchecked, so this identifier must not be shared with another cell class.
    auto *cell = static_cast<ShowStudentTableViewCell *>(
        table->dequeueReusableCellWithIdentifier(QStringLiteral("ShowStudentTableViewCell")));
    if (!cell) {
        cell = new ShowStudentTableViewCell;
        cell->username()->setFont(systemFont(13));
        cell->userimage()->setCornerRadius(15);
        // Added only to a new cell; doing it for each row would stack another label on every
        // reuse.
        auto *dept = new PlainLabel(cell);
        dept->setObjectName(kDeptLabelName);
        dept->setGeometry(160, 15, 120, 20);
        dept->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        dept->setFont(systemFont(11));
        dept->setStyleSheet(QStringLiteral("color: grey; background: transparent;"));
    }
    // An index outside the current lists still gets a cell, with its contents left as they were,
    // because the caller expects one in return.
    if (indexPath.section < 0 || indexPath.section >= m_alldata.size())
        return cell;
    const QList<Contact> &list = m_alldata[indexPath.section].Celllist;
    if (indexPath.row < 0 || indexPath.row >= list.size())
        return cell;
    const Contact &person = list[indexPath.row];
    // A missing name is written as empty text and not skipped, since a reused cell would otherwise
    // keep the last person's name. The department below follows the same rule.
    cell->username()->setText(person.mNAME().value_or(QString()));
    // A path goes behind the file server's address; a whole address is used as it is.
    ImageLoader::sharedManager().setImageWithURL(cell->userimage(),
                                                 FileAddress::absoluteUrl(person.mHEAD_IMG().value_or(QString())),
                                                 QStringLiteral("empty_photo"));
    if (auto *dept = cell->findChild<QLabel *>(kDeptLabelName))
        dept->setText(person.mDEPT().value_or(QString()));
    return cell;
}

// Indexes are checked against the present lists, so a tap on a row that a refresh has removed does
// nothing.
void ABookViewController::didSelectRowAtIndexPath(TableView *, const IndexPath &indexPath)
{
    if (indexPath.section < 0 || indexPath.section >= m_alldata.size())
        return;
    const QList<Contact> &list = m_alldata[indexPath.section].Celllist;
    if (indexPath.row < 0 || indexPath.row >= list.size())
        return;
    // A one-to-one chat with the person; the row stays selected.
    const Contact &person = list[indexPath.row];
    Routes::push(Routes::chat(ChatTarget::person(person)));
}
