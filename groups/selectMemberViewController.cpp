/*
 * Shows the user's groups and contacts in folding sections and ticks people into a selection
 * shared with the other screens of the picking. refreshTableView reads the contact store into
 * m_alldata, leaving out empty sections, and the table callbacks take their content from it by
 * section number. A tap on a header goes to doButton, which folds or unfolds the section in place
 * or opens another screen on the same selection. m_nGroupCnt counts the group sections at the
 * front and decides where the captions stand, so it has to be rebuilt together with m_alldata.
 */
#include "groups/selectMemberViewController.h"

#include "data/store/ContactDao.h"
#include "groups/SearchGrpMemberViewController.h"
#include "groups/selectGroupViewController.h"
#include "platform/ImageNamed.h"
#include "platform/ImageView.h"
#include "platform/NavigationController.h"
#include "platform/PlainLabel.h"
#include "platform/SearchBar.h"
#include "platform/ViewTags.h"
#include "widgets/screen/MainDrawer.h"
#include "widgets/members/PickerCompletion.h"
#include "widgets/screen/Routes.h"

#include "ui_selectMemberViewBody.h"

#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSet>

namespace {
// kGroup and kChat do more than mark sections: ContactDao is asked for groups by them and the
// group chooser is set up with them, so their text can't be changed here alone.
const QString kGroup = QStringLiteral("Group");
const QString kChat = QStringLiteral("Chat");
const QString kRecently = QStringLiteral("RecentlyContact");
const QString kInstruStudent = QStringLiteral("InstruStudent");
// Holds a caption of 25 above the section's own row, which leaves 74 − 25 = 49 for the row,
// against 50 in the other headers.
constexpr qreal kFirstHeaderHeight = 74;
constexpr qreal kHeaderHeight = 50;
constexpr int kCaptionHeight = 25;
// viewForFooterInSection knows the caption footer by this height, so it must differ from
// kFooterHeight even when both are cut to whole numbers.
constexpr qreal kCaptionFooterHeight = 24;
constexpr qreal kFooterHeight = 12;
constexpr int kHeaderButtonHeight = 40;
constexpr int kIconSide = 20;
const QString kCaptionStyle =
    QStringLiteral("color: rgb(105,105,105); background: rgb(234,234,238); font-size: 12px;");

// Without a parent the bar belongs to whoever receives it, as when it is returned to the table as
// a footer.
PlainLabel *captionBar(const QString &text, int width, int height, QWidget *parent)
{
    auto *label = new PlainLabel(text, parent);
    label->setObjectName(QStringLiteral("caption"));
    label->setGeometry(0, 0, width, height);
    label->setStyleSheet(kCaptionStyle);
    return label;
}

// The section's icon; those of groups and discussion groups stand on a coloured circle.
QImage sectionIcon(const QString &key, const QString &picture)
{
    QColor circle;
    if (key == kGroup)
        circle = QColor(254, 127, 135);
    else if (key == kChat)
        circle = QColor(88, 188, 255);
    else
        return ImageNamed::image(picture, QSizeF(kIconSide, kIconSide));
    const qreal scale = 2; // drawn at twice the points so it stays sharp
    // 20 × 2 = 40 pixels a side. The ratio set next lets the painter count in points, so it has to
    // be set before the painter starts.
    QImage drawn(QSize(kIconSide, kIconSide) * scale, QImage::Format_ARGB32_Premultiplied);
    drawn.setDevicePixelRatio(scale);
    // A new QImage holds undefined pixels, which would show in the corners around the circle.
    drawn.fill(Qt::transparent);
    QPainter painter(&drawn);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(circle);
    painter.drawEllipse(QRectF(0, 0, kIconSide, kIconSide));
    // 4 + 12 + 4 = 20: the picture sits in the middle of the circle with a margin of 4 on each
    // side.
    painter.drawImage(QRectF(4, 4, 12, 12), ImageNamed::image(picture, QSizeF(12, 12)));
    return drawn;
}

// Each person once, by mID, in the order found.
QList<Contact> oncePerPerson(const QList<Contact> &rows)
{
    QList<Contact> out;
    QSet<QString> seen;
    for (const Contact &c : rows) {
        // The id alone decides, so rows that differ only in their picture are one person and the
        // first is kept: ids 5, 8, 5 give 5, 8.
        const QString id = MemberSelection::idOf(c);
        if (!seen.contains(id)) {
            seen.insert(id);
            out.append(c);
        }
    }
    return out;
}
}

const QStringList &selectMemberViewController::titles()
{
    // titles, titleskey and titlePic are read with one index and have to keep the same length and
    // order. An entry added to one needs its partner at the same place in the other two.
    static const QStringList list{QStringLiteral("我的群组"),   QStringLiteral("我的讨论组"),
                                  QStringLiteral("最近联系人"), QStringLiteral("我的好友"),
                                  QStringLiteral("我的同学"),   QStringLiteral("我的同事"),
                                  QStringLiteral("我的舍友"),   QStringLiteral("我的老师"),
                                  QStringLiteral("我的辅导员"), QStringLiteral("我授科的学生"),
                                  QStringLiteral("我辅导的学生")};
    return list;
}

const QStringList &selectMemberViewController::titleskey()
{
    // The first three places are fixed, because refreshTableView fills them by number. From the
    // fourth on, each key is a relation that ContactDao is asked for, so a new relation belongs
    // after them.
    static const QStringList list{kGroup,
                                  kChat,
                                  kRecently,
                                  QStringLiteral("Friend"),
                                  QStringLiteral("Classmate"),
                                  QStringLiteral("Workmate"),
                                  QStringLiteral("Roommate"),
                                  QStringLiteral("Teacher"),
                                  QStringLiteral("Instructor"),
                                  QStringLiteral("ClassStudent"),
                                  kInstruStudent};
    return list;
}

const QStringList &selectMemberViewController::titlePic()
{
    static const QStringList list{QStringLiteral("icon_groups.png"),  QStringLiteral("icon_chats.png"),
                                  QStringLiteral("recently_contact.png"), QStringLiteral("myfriend.png"),
                                  QStringLiteral("myclassmate.png"),  QStringLiteral("myworkmate.png"),
                                  QStringLiteral("myroommate.png"),   QStringLiteral("myteacher.png"),
                                  QStringLiteral("myinstructor.png"), QStringLiteral("mystudent.png"),
                                  QStringLiteral("mystudent.png")};
    return list;
}

selectMemberViewController::selectMemberViewController(QWidget *parent)
    : BaseViewController(parent)
    , m_ui(std::make_unique<Ui::selectMemberViewBody>())
{
}

selectMemberViewController::~selectMemberViewController() = default;

// Null until viewDidLoad has built the body, since the generated pointers mean nothing before
// setupUi.
SearchBar *selectMemberViewController::searchMember() const { return m_body ? m_ui->searchMember : nullptr; }
TableView *selectMemberViewController::tabContacts() const { return m_body ? m_ui->tabContacts : nullptr; }

void selectMemberViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    setStyleSheet(QStringLiteral("selectMemberViewController { background: rgb(240,240,240); }"));
    addTitleBarWithBackBtn(QStringLiteral("添加群成员"), true);
    m_body = new QWidget(this);
    m_ui->setupUi(m_body);
    // Works on the widgets setupUi has made, so it has to follow it.
    m_members.layOut(m_body, m_ui->searchMember, m_ui->tabContacts, this);
    m_body->show();

    m_nGroupCnt = 0;
    m_alldata.clear();

    TableView *table = m_ui->tabContacts;
    table->setDelegate(this);
    table->setDataSource(this);
    table->setBounces(false);
    table->setBackgroundColor(QColor(240, 240, 240));
    setExtraCellLineHidden(table);

    SearchBar *bar = m_ui->searchMember;
    bar->setShowsCancelButton(false);
    bar->setPlaceholder(QStringLiteral("输入用户名或群组名搜索"));
    // The bar only opens the member search: no editing starts on this screen.
    bar->setShouldBeginEditing([this] { return searchBarShouldBeginEditing(); });

    refreshTableView();
}

// Hands the table over as well, because these rows are people whose ticks may have changed
// elsewhere. The group chooser, whose rows have no ticks, passes none.
void selectMemberViewController::viewWillAppear(bool animated)
{
    BaseViewController::viewWillAppear(animated);
    // The other screens of the picking change the shared selection.
    m_members.showSelection(tabContacts());
}


void selectMemberViewController::refreshTableView()
{
    // The list and the count are emptied together. A count left over from an earlier run would put
    // the second caption under the wrong section.
    m_alldata.clear();
    m_nGroupCnt = 0;
    const QStringList &keys = titleskey();
    // i is a place in the three fixed lists, not the section number: for a user without groups or
    // discussion groups, the recent contacts have i = 2 but become section 0.
    const auto record = [&](int i, const QList<Contact> &rows) {
        return SectionRecord{titles().at(i), keys.at(i), titlePic().at(i), rows};
    };
    const QList<Contact> groups = ContactDao::liveGroupsOfKind(kGroup);
    const QList<Contact> chats = ContactDao::liveGroupsOfKind(kChat);
    // One row per person: a person with several one-to-one sessions is found once per
    // session picture.
    const QList<Contact> recent = oncePerPerson(ContactDao::queryRecentlyContact(QString()));
    // Groups and discussion groups go in before anything else, so the first m_nGroupCnt sections
    // (0, 1 or 2) are exactly these. The footer heights and the captions depend on that order.
    if (!groups.isEmpty()) {
        m_alldata.append(record(0, groups));
        ++m_nGroupCnt;
    }
    if (!chats.isEmpty()) {
        m_alldata.append(record(1, chats));
        ++m_nGroupCnt;
    }
    if (!recent.isEmpty())
        m_alldata.append(record(2, recent));
    // People who never activated their account stay out of the lists while the
    // directory's switch says so, as in every list of the picking.
    for (int i = 3; i < keys.size(); ++i) {
        const QList<Contact> rows = MemberList::withoutHidden(ContactDao::livePeopleOf(keys.at(i)));
        // Tested after the hidden people are taken out, so a relation with nobody left to show
        // gets no header.
        if (!rows.isEmpty())
            m_alldata.append(record(i, rows));
    }
    if (TableView *table = tabContacts())
        table->reloadData();
}

bool selectMemberViewController::isExpanded(int section) const
{
    // The numbers are places in m_alldata, kept as text. With groups but no discussion groups, "1"
    // means the recent contacts.
    return m_selectedArr.contains(QString::number(section));
}

void selectMemberViewController::doButton(int section)
{
    // A header's button keeps the number it was made with, so the number is checked against the
    // list as it is now.
    if (section < 0 || section >= m_alldata.size())
        return;
    const QString s = QString::number(section);
    const QString key = m_alldata.at(section).CellKey;
    // removeAll is both the test and the folding: it returns how many entries it took out, so
    // above 0 means the section was open and is now closed. A first tap on section 3 adds "3"
    // further down, a second takes it out here.
    if (m_selectedArr.removeAll(s) > 0) {
        // collapsed
    } else if (key == kInstruStudent) {
        // The tutored students and both kinds of groups open a screen of their own and aren't
        // added to m_selectedArr, so their sections don't unfold here.
        Routes::push(Routes::studentPicker(kInstruStudent, m_members.selection(), m_CreateType));
    } else if (key == kGroup || key == kChat) {
        touchBtnAtIndex(key == kGroup ? 0 : 1);
    } else {
        m_selectedArr.append(s);
    }
    // Redraws the headers too, whose arrow depends on whether the section is open.
    if (TableView *table = tabContacts())
        table->reloadData();
}

void selectMemberViewController::touchBtnAtIndex(int index)
{
    // 0 stands for groups and 1 for discussion groups; other numbers do nothing.
    if (index != 0 && index != 1)
        return;
    NavigationController *nav = MainDrawer::navigationController();
    if (!nav)
        return;
    // Made only when there is a controller to take it: it has no parent, so an early return after
    // this line would leak it.
    auto *chooser = new selectGroupViewController;
    // Set before the push, because the chooser's viewDidLoad reads the type for its first list.
    chooser->setGroupType(index == 0 ? kGroup : kChat);
    chooser->setSelectedContact(m_members.selection());
    chooser->setCreateType(m_CreateType);
    nav->pushViewController(chooser, false);
}

bool selectMemberViewController::searchBarShouldBeginEditing()
{
    SearchGrpMemberViewController::openAbove(this, m_members.selection(), m_CreateType);
    return false;
}

void selectMemberViewController::extendCellTouched(UnitCell *cell)
{
    // Rows in sight follow at once, so a row never shows a tick that is gone.
    if (m_members.untick(cell))
        m_members.redrawTicks(tabContacts());
}

void selectMemberViewController::unitDoneTouched(QAbstractButton *)
{
    PickerCompletion::unitDoneTouched(this, m_CreateType, m_members.selection());
}

// ---- the list ----------------------------------------------------------------------

int selectMemberViewController::numberOfSectionsInTableView(TableView *)
{
    return int(m_alldata.size());
}

int selectMemberViewController::numberOfRowsInSection(TableView *, int section)
{
    // Folding works through this count: a closed section reports no rows, although its records
    // stay in m_alldata and its header still shows how many there are.
    if (section < 0 || section >= m_alldata.size() || !isExpanded(section))
        return 0;
    const SectionRecord &record = m_alldata.at(section);
    // The students are listed on their own screen.
    if (record.CellKey == kInstruStudent)
        return 0;
    return int(record.Celllist.size());
}

qreal selectMemberViewController::heightForRowAtIndexPath(TableView *, const IndexPath &)
{
    return MemberList::kRowHeight;
}

qreal selectMemberViewController::heightForHeaderInSection(TableView *, int section)
{
    // The taller header belongs to whichever section comes first, since the list's first caption
    // stands in it.
    return section == 0 ? kFirstHeaderHeight : kHeaderHeight;
}

qreal selectMemberViewController::heightForFooterInSection(TableView *, int section)
{
    // The last group section carries the caption of the contacts below it: with two group sections
    // that is section 1, with one it is section 0. With none, no footer has it and the first
    // header shows that caption instead.
    return m_nGroupCnt > 0 && section == m_nGroupCnt - 1 ? kCaptionFooterHeight : kFooterHeight;
}

QWidget *selectMemberViewController::viewForHeaderInSection(TableView *table, int section)
{
    if (section < 0 || section >= m_alldata.size())
        return nullptr;
    const SectionRecord &record = m_alldata.at(section);
    const int W = table->width();
    const int height = int(heightForHeaderInSection(table, section));
    // Has no parent and goes to the table. Its parts are its children and are deleted with it.
    auto *header = new QWidget;
    header->setObjectName(QStringLiteral("sectionHeader"));
    // Filled through the palette, because a style sheet set here would also apply to the labels
    // and the button inside.
    header->setAutoFillBackground(true);
    QPalette palette = header->palette();
    palette.setColor(QPalette::Window, Qt::white);
    header->setPalette(palette);
    header->resize(W, height);
    int rowTop = 0;
    if (section == 0) {
        captionBar(m_nGroupCnt > 0 ? QStringLiteral("  从已加入群组选择") : QStringLiteral("  从校园联系人选择"), W,
                   kCaptionHeight, header);
        rowTop = kCaptionHeight;
    }
    // In section 0 this is 74 − 25 = 49, so the icon's top is 25 + (49 − 20) / 2 = 39 in whole
    // numbers. In the others it is 50, and the icon starts at 15.
    const int rowHeight = height - rowTop;
    auto *icon = new ImageView(sectionIcon(record.CellKey, record.CellPic), header);
    icon->setContentMode(ImageView::ScaleAspectFit);
    icon->setGeometry(15, rowTop + (rowHeight - kIconSide) / 2, kIconSide, kIconSide);
    // Counts all the section's records, so a folded section shows its size too.
    auto *caption = new PlainLabel(QStringLiteral("%1(%2)").arg(record.Cellname).arg(record.Celllist.size()), header);
    caption->setObjectName(QStringLiteral("title"));
    caption->setGeometry(45, rowTop, W - 90, rowHeight);
    caption->setStyleSheet(QStringLiteral("color: rgb(51,51,51); font-size: 15px; background: transparent;"));
    auto *indicator = new ImageView(
        ImageNamed::image(isExpanded(section) ? QStringLiteral("expanded.png") : QStringLiteral("unexpand.png")),
        header);
    indicator->setContentMode(ImageView::ScaleAspectFit);
    indicator->setGeometry(W - 32, rowTop + (rowHeight - 16) / 2, 16, 16);
    ViewTags::setTag(indicator, kIndicatorTag + section);
    auto *line = new QWidget(header);
    line->setGeometry(0, height - 1, W, 1);
    line->setStyleSheet(QStringLiteral("background: rgb(225,225,225);"));
    // Made last, so it lies over the icon, the caption and the arrow and takes taps meant for
    // them. Made earlier, it would be covered by them.
    auto *button = new QPushButton(header);
    button->setGeometry(0, rowTop + (rowHeight - kHeaderButtonHeight) / 2, W, kHeaderButtonHeight);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; }"));
    ViewTags::setTag(button, kHeaderButtonTag + section);
    // The connection ends with the button or with this screen, whichever goes first, so a header
    // the table throws away leaves nothing behind.
    connect(button, &QPushButton::clicked, this, [this, section] { doButton(section); });
    return header;
}

QWidget *selectMemberViewController::viewForFooterInSection(TableView *table, int section)
{
    const int height = int(heightForFooterInSection(table, section));
    // Told by height alone: 24 is the caption footer, 12 a plain gap.
    if (height == int(kCaptionFooterHeight))
        return captionBar(QStringLiteral("  从校园联系人选择"), table->width(), height, nullptr);
    auto *gap = new QWidget;
    gap->setStyleSheet(QStringLiteral("background: rgb(240,240,240);"));
    return gap;
}

TableViewCell *selectMemberViewController::cellForRowAtIndexPath(TableView *table, const IndexPath &indexPath)
{
    // value() gives an empty section or contact for a place out of range, so a cell is still asked
    // for and nothing is read past the end.
    return m_members.personCell(table, m_alldata.value(indexPath.section).Celllist.value(indexPath.row));
}

void selectMemberViewController::didSelectRowAtIndexPath(TableView *table, const IndexPath &indexPath)
{
    // Done before the checks, so the highlight goes even if the row no longer exists. What stays
    // on the row is its tick.
    table->deselectRowAtIndexPath(indexPath, false);
    if (indexPath.section < 0 || indexPath.section >= m_alldata.size())
        return;
    const QList<Contact> &rows = m_alldata.at(indexPath.section).Celllist;
    // Checked here because a row out of range must not put an empty person into the shared
    // selection.
    if (indexPath.row < 0 || indexPath.row >= rows.size())
        return;
    // No row is refused: the user's own row and people already in the group tick too.
    // The person may be in sight under another section as well.
    m_members.toggle(rows.at(indexPath.row), table);
}
