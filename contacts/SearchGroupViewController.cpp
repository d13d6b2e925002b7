/*
 * Searches the local directory as the user types and, when nothing there matches, offers two rows
 * that search the server for people or for groups. Three tables share one place: showList makes
 * one visible, and the table callbacks pick their data by the table's tag from m_searchArr,
 * m_strangerGrpArr or m_strangerUserArr. m_sSearchKey and m_bEditing carry the typed text from the
 * search bar to the action rows and the server requests. Groups arrive page by page through
 * loadGroupPage, people in a single reply.
 */
#include "contacts/SearchGroupViewController.h"

#include "contacts/FriendDetailViewController.h"
#include "contacts/SearchinforTableViewCell.h"
#include "data/DataEngine.h"
#include "data/FileAddress.h"
#include "data/store/ContactDao.h"
#include "platform/DeviceMetrics.h"
#include "platform/ImageLoader.h"
#include "platform/ImageNamed.h"
#include "platform/ImageView.h"
#include "base/JsonText.h"
#include "platform/LayoutConstraint.h"
#include "platform/LoadMoreFooter.h"
#include "platform/NoticeOverlay.h"
#include "platform/PlainLabel.h"
#include "platform/ProgressHUD.h"
#include "platform/SearchBar.h"
#include "platform/ViewTags.h"
#include "widgets/members/GroupTableViewCell.h"
#include "widgets/screen/Routes.h"
#include "widgets/screen/ScreenRequest.h"

#include "ui_SearchGroupViewBody.h"

#include <QLineEdit>

using JsonText::textOf;

namespace {
const QString kGroupCellId = QStringLiteral("GroupTableViewCell");
const QString kPersonCellId = QStringLiteral("SearchinforTableViewCell");
const QString kDeptLabelName = QStringLiteral("deptLabel");
// Returned by the height callbacks below where no header or footer is to be seen.
constexpr qreal kNoHeight = 0.001;

// The records of a reply's list: objects only; anything else is skipped.
QVariantList recordsOf(const QVariant &data, const char *key)
{
    QVariantList records;
    // A reply that is no map, or lacks the key, gives an empty list here, so callers only have to
    // test for emptiness.
    for (const QVariant &v : data.toMap().value(QLatin1String(key)).toList()) {
        if (v.typeId() == QMetaType::QVariantMap)
            records.append(v);
    }
    return records;
}

QFont systemFont(int pixelSize)
{
    QFont font;
    font.setPixelSize(pixelSize);
    return font;
}
}

SearchGroupViewController::SearchGroupViewController(QWidget *parent)
    : BaseViewController(parent)
{
}

SearchGroupViewController::~SearchGroupViewController() = default;

// The widgets exist once viewDidLoad has set up the form; until then this accessor and those below
// give null.
SearchBar *SearchGroupViewController::searchbar() const { return m_ui ? m_ui->searchbar : nullptr; }
QLineEdit *SearchGroupViewController::searchField() const { return m_ui ? m_ui->searchbar->textField() : nullptr; }
TableView *SearchGroupViewController::tablistview() const { return m_ui ? m_ui->tablistview : nullptr; }
TableView *SearchGroupViewController::tablestragegrp() const { return m_ui ? m_ui->tablestragegrp : nullptr; }
TableView *SearchGroupViewController::tablestrageuser() const { return m_ui ? m_ui->tablestrageuser : nullptr; }

int SearchGroupViewController::tagOf(const TableView *table)
{
    return ViewTags::tag(const_cast<TableView *>(table));
}

void SearchGroupViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    m_strangerGrpArr.clear();
    m_strangerUserArr.clear();
    m_organizationPageNo = 1;
    m_pageSize = kPageSize;
    setStyleSheet(QStringLiteral("SearchGroupViewController { background: white; }"));
    addTitleBarWithBackBtn(QStringLiteral("通讯录搜索"), true);

    auto *body = new QWidget(this);
    m_ui = std::make_unique<Ui::SearchGroupViewBody>();
    m_ui->setupUi(body);
    body->setGeometry(bodyFrame());
    body->show();
    // The distances from the body's bottom start at 0 and follow the keyboard. A change of one
    // runs placeLists, so the tables' geometry is worked out in a single place.
    m_tablelistbottom = new LayoutConstraint(0, this);
    m_tbstrangegrpbtm = new LayoutConstraint(0, this);
    m_tbstrangeusrbtm = new LayoutConstraint(0, this);
    for (LayoutConstraint *c : {m_tablelistbottom, m_tbstrangegrpbtm, m_tbstrangeusrbtm})
        connect(c, &LayoutConstraint::constantChanged, this, &SearchGroupViewController::placeLists);

    const QList<QPair<TableView *, int>> lists = {
        {m_ui->tablistview, LocalList}, {m_ui->tablestragegrp, GroupList}, {m_ui->tablestrageuser, PeopleList}};
    for (const auto &[table, tag] : lists) {
        table->setDataSource(this);
        table->setDelegate(this);
        table->setBounces(true);
        // The data source and delegate callbacks tell the three tables apart by this tag, so it
        // has to be in place before the first reload in showList.
        ViewTags::setTag(table, tag);
    }
    // Must follow the creation of the three constraints, which placeLists reads without a null
    // check.
    placeLists();

    SearchBar *bar = m_ui->searchbar;
    bar->setPlaceholder(QStringLiteral("输入关键字或者学工号搜索"));
    bar->setShowsCancelButton(false);
    connect(bar, &SearchBar::textDidChange, this, &SearchGroupViewController::searchBarTextDidChange);
    connect(bar, &SearchBar::searchButtonClicked, this, &SearchGroupViewController::searchBarSearchButtonClicked);

    m_searchArr.clear();
    m_bEditing = false;
    m_sSearchKey.clear();
    // With no key and m_bEditing false the local list has no sections, so the screen starts empty.
    showList(LocalList);

    // The pull-up footer of the group results.
    m_footer = new LoadMoreFooter(m_ui->tablestragegrp);
    // A pull asks for the next page; loadGroupPage ends the footer's refreshing when the reply is
    // in.
    m_footer->setAction([this] { OrganizationfooterRefresh(); });
}

void SearchGroupViewController::placeLists()
{
    if (!m_ui)
        return;
    const QWidget *body = m_ui->tablistview->parentWidget();
    const int top = m_ui->searchbar->y() + m_ui->searchbar->height();
    const QList<QPair<TableView *, LayoutConstraint *>> lists = {{m_ui->tablistview, m_tablelistbottom},
                                                                 {m_ui->tablestragegrp, m_tbstrangegrpbtm},
                                                                 {m_ui->tablestrageuser, m_tbstrangeusrbtm}};
    // With a body 600 high, a search bar ending at 50 and a keyboard of 250, a table gets 600 - 50
    // - 250 = 300. The lower bound of 0 keeps the height from turning negative when the keyboard
    // needs more than the room left.
    for (const auto &[table, bottom] : lists)
        table->setGeometry(0, top, body->width(), qMax(0, body->height() - top - qRound(bottom->constant())));
}

void SearchGroupViewController::keyboardWillShow(int height)
{
    // All three tables are resized, the hidden ones too, so switching lists needs no new layout.
    // The null check covers a keyboard that shows before viewDidLoad has made the constraints.
    for (LayoutConstraint *c : {m_tablelistbottom, m_tbstrangegrpbtm, m_tbstrangeusrbtm})
        if (c)
            c->setConstant(height);
}

void SearchGroupViewController::keyboardWillHide()
{
    // No keyboard is treated as one of height 0, which gives the tables their full height back.
    keyboardWillShow(0);
}

void SearchGroupViewController::showList(ListTag tag)
{
    m_shown = tag;
    if (!m_ui)
        return;
    m_ui->tablistview->setVisible(tag == LocalList);
    m_ui->tablestragegrp->setVisible(tag == GroupList);
    m_ui->tablestrageuser->setVisible(tag == PeopleList);
    TableView *shown = tag == LocalList ? m_ui->tablistview
                       : tag == GroupList ? m_ui->tablestragegrp
                                          : m_ui->tablestrageuser;
    // Only the table now visible is reloaded. Callers therefore change the data first and then
    // call showList, even when that list is already on screen.
    shown->reloadData();
}

// A change of the text searches the local directory anew and returns to the local list, also from
// server results. Three states follow: sections of matches, the two action rows when a text
// matches nothing, and no rows when the text is empty.
void SearchGroupViewController::searchBarTextDidChange(const QString &text)
{
    if (!text.isEmpty()) {
        m_bEditing = true;
        m_sSearchKey = text;
        m_searchArr = searchGroupList(text);
    } else {
        m_bEditing = false;
        m_sSearchKey.clear();
        m_searchArr.clear();
    }
    showList(LocalList);
}

void SearchGroupViewController::searchBarSearchButtonClicked()
{
    // The local search has already run while typing, so the button only takes the focus from the
    // field.
    if (QLineEdit *field = searchField())
        field->clearFocus();
}

QList<SearchGroupViewController::ResultSection> SearchGroupViewController::searchGroupList(const QString &key)
{
    if (key.isEmpty())
        return {};
    // One row per directory ID, even for people filed under several units.
    QList<Contact> rows = ContactDao::searchOncePerId(key);
    QList<Contact> people, groups;
    people.reserve(rows.size());
    const QString unitType = QStringLiteral("O");
    // The type picks the target list before the row is moved into it; rows is not read afterwards.
    // The order of the query is kept within people and within groups.
    for (Contact &row : rows)
        (row.mTYPE() == unitType ? groups : people).append(std::move(row));
    // A kind without matches gets no section, so no header stands over nothing. When both are
    // missing the result is empty, which the table callbacks take as the sign to show the action
    // rows.
    QList<ResultSection> sections;
    if (!people.isEmpty())
        sections.append({QStringLiteral("用户"), std::move(people)});
    if (!groups.isEmpty())
        sections.append({QStringLiteral("群组"), std::move(groups)});
    return sections;
}

void SearchGroupViewController::showAlertHUD(const QString &text)
{
    NoticeOverlay::Options options;
    // The notice is centred 210 below the middle of the screen: at a height of 600 that is 300 +
    // 210 = 510.
    options.duration = 1.5;
    options.fadeSeconds = 0.5;
    NoticeOverlay::show(this, text, QRectF(rect()).center() + QPointF(0, 210), options);
}

// ---- the server searches ----

void SearchGroupViewController::FindStrangerUser()
{
    if (m_sSearchKey.isEmpty())
        return;
    // The key is copied into the parameters here, so typing while the request is out does not
    // alter what was asked.
    ScreenRequest(this, QStringLiteral("findUser"), {{QStringLiteral("keyword"), m_sSearchKey}})
        .busy(this)
        .failureNotice(QStringLiteral("查找人失败"))
        .done([this](const QVariant &data) {
            const QVariantList users = recordsOf(data, "users");
            if (!users.isEmpty()) {
                // The list is replaced as a whole, as this search has no pages, and it is set
                // before showList reloads the table.
                m_strangerUserArr = users;
                showList(PeopleList);
                return;
            }
            // Nobody was found. Key and flag are cleared before showList, so the local list is
            // reloaded without the action rows.
            m_sSearchKey.clear();
            m_bEditing = false;
            showList(LocalList);
            showAlertHUD(QStringLiteral("未找到此联系人"));
        })
        .send();
}

void SearchGroupViewController::FindStrangerGrp()
{
    m_strangerGrpArr.clear();
    m_organizationPageNo = 1;
    // A new search: the answer of an earlier one no longer belongs to this list.
    ++m_groupSearch;
    // The reply of an earlier search is no longer wanted and so cannot be counted on to clear this
    // flag. Left set, it would make loadGroupPage return at once and the new search would never be
    // sent.
    m_pageRequestOut = false;
    loadGroupPage(false);
}

void SearchGroupViewController::OrganizationfooterRefresh()
{
    loadGroupPage(true);
}

void SearchGroupViewController::loadGroupPage(bool withFooter)
{
    // One page at a time: a pull while a page is on its way would ask for it twice.
    if (m_pageRequestOut)
        return;
    m_pageRequestOut = true;
    ProgressHUD::hideHUDForView(this, false);
    // The lambda keeps this number by value. If the request went out as search 3 and
    // FindStrangerGrp has since raised the counter to 4, the comparison fails and the old reply is
    // ignored.
    const int search = m_groupSearch;
    const QVariantMap params{{QStringLiteral("groupType"), QStringLiteral("1,2")},
                             {QStringLiteral("groupName"), m_sSearchKey},
                             {QStringLiteral("pageNo"), QString::number(m_organizationPageNo)},
                             {QStringLiteral("pageSize"), QString::number(m_pageSize)}};
    ScreenRequest(this, QStringLiteral("searchGrp"), params)
        .busy(this)
        .wantedWhile([this, search] { return search == m_groupSearch; })
        .replied([this, withFooter](const ScreenRequest::Reply &reply) {
            // Cleared first, whatever the outcome, so that a failed page can be asked for again.
            // The page number has not moved then, and the next pull requests the same page.
            m_pageRequestOut = false;
            if (!reply.done()) {
                showAlertHUD(CommandRoad::failureText(QStringLiteral("获取群列表失败"), reply));
            } else {
                const QVariantList groups = recordsOf(reply.data, "grps");
                if (!groups.isEmpty()) {
                    // The page number moves on only with a page that brought groups.
                    ++m_organizationPageNo;
                    m_strangerGrpArr.append(groups);
                    // Called for later pages as well, since showList is what reloads the table
                    // with the added groups.
                    showList(GroupList);
                } else if (m_organizationPageNo == 1) {
                    // An empty page means that nothing was found only when it is the first. An
                    // empty later page is the end of the results: list and page number stay as
                    // they are, and no notice is shown.
                    showAlertHUD(QStringLiteral("未找到相关数据"));
                    m_sSearchKey.clear();
                    m_bEditing = false;
                    showList(LocalList);
                }
            }
            // Ended after success and failure alike, but only for a request that a pull started;
            // the first page does not come from the footer.
            if (withFooter && m_footer)
                m_footer->endRefreshing();
        })
        .send();
}

// ---- the lists ----

int SearchGroupViewController::numberOfSectionsInTableView(TableView *table)
{
    // Server results are one flat section, even while they are empty.
    if (tagOf(table) != LocalList)
        return 1;
    if (!m_searchArr.isEmpty())
        return int(m_searchArr.size());
    // A text without local matches needs one section to hold the two action rows; without a text
    // there is none.
    return m_bEditing ? 1 : 0;
}

int SearchGroupViewController::numberOfRowsInSection(TableView *table, int section)
{
    switch (tagOf(table)) {
    case GroupList:
        return int(m_strangerGrpArr.size());
    case PeopleList:
        return int(m_strangerUserArr.size());
    default:
        if (!m_searchArr.isEmpty())
            return section >= 0 && section < m_searchArr.size() ? int(m_searchArr[section].list.size()) : 0;
        // The two action rows, people first and groups second; cellForRowAtIndexPath and
        // didSelectRowAtIndexPath rely on this order.
        return m_bEditing ? 2 : 0;
    }
}

qreal SearchGroupViewController::heightForRowAtIndexPath(TableView *table, const IndexPath &)
{
    return tagOf(table) == PeopleList ? 60 : 50;
}

qreal SearchGroupViewController::heightForHeaderInSection(TableView *table, int)
{
    // Only the sections of local matches carry a title; the action rows and the server lists go
    // without.
    return tagOf(table) == LocalList && !m_searchArr.isEmpty() ? 30 : kNoHeight;
}

qreal SearchGroupViewController::heightForFooterInSection(TableView *, int)
{
    return kNoHeight;
}

QWidget *SearchGroupViewController::viewForHeaderInSection(TableView *table, int section)
{
    // The range check also covers the action rows: m_searchArr is empty then, so section 0 is
    // already out of range and gets no header.
    if (tagOf(table) != LocalList || section < 0 || section >= m_searchArr.size())
        return nullptr;
    auto *header = new PlainLabel(QStringLiteral("  ") + m_searchArr[section].name);
    header->setFont(systemFont(14));
    header->setStyleSheet(QStringLiteral("background: rgb(223,223,223); color: rgb(51,51,51);"));
    return header;
}

TableViewCell *SearchGroupViewController::cellForRowAtIndexPath(TableView *table, const IndexPath &indexPath)
{
    const int tag = tagOf(table);
    if (tag == PeopleList) {
        // The cast relies on this identifier belonging to one cell class only, as does the one for
        // group cells below.
        auto *cell = static_cast<SearchinforTableViewCell *>(table->dequeueReusableCellWithIdentifier(kPersonCellId));
        if (!cell)
            cell = new SearchinforTableViewCell;
        if (indexPath.row >= 0 && indexPath.row < m_strangerUserArr.size())
            cell->fillPerson(m_strangerUserArr[indexPath.row].toMap());
        return cell;
    }
    auto *cell = static_cast<GroupTableViewCell *>(table->dequeueReusableCellWithIdentifier(kGroupCellId));
    if (!cell) {
        cell = new GroupTableViewCell;
        cell->imgHead()->setCornerRadius(16);
        cell->labTitle()->setFont(systemFont(15));
        // The label is added once, when the cell is made. A reused cell already has it, and it is
        // found again below by its object name.
        auto *dept = new PlainLabel(cell);
        dept->setObjectName(kDeptLabelName);
        dept->setGeometry(200, 15, 100, 20);
        dept->setFont(systemFont(12));
        dept->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        dept->setStyleSheet(QStringLiteral("color: rgb(85,85,85); background: transparent;"));
    }
    auto *dept = cell->findChild<QLabel *>(kDeptLabelName);
    // A reused cell may have shown the department of a person, so the label is hidden for each row
    // first and comes back only for people from the local directory.
    dept->hide();
    if (tag == GroupList) {
        if (indexPath.row >= 0 && indexPath.row < m_strangerGrpArr.size()) {
            const QVariantMap group = m_strangerGrpArr[indexPath.row].toMap();
            cell->labTitle()->setText(textOf(group, "groupName"));
            ImageLoader::sharedManager().setImageWithURL(
                cell->imgHead(), FileAddress::absoluteUrl(textOf(group, "headImg")), QStringLiteral("group"));
        }
        return cell;
    }
    if (m_searchArr.isEmpty()) {
        // The two action rows: search the server for people, or for groups.
        ImageLoader::sharedManager().cancelImageForView(cell->imgHead());
        const bool people = indexPath.row == 0;
        // Set after the cancel above, so that a picture still loading for the cell's earlier row
        // cannot replace the icon.
        cell->imgHead()->setImage(ImageNamed::image(people ? QStringLiteral("find_user.png")
                                                           : QStringLiteral("find_group.png")));
        cell->labTitle()->setText((people ? QStringLiteral("  找人：%1") : QStringLiteral("  找群：%1")).arg(m_sSearchKey));
        return cell;
    }
    if (indexPath.section < 0 || indexPath.section >= m_searchArr.size())
        return cell;
    const QList<Contact> &list = m_searchArr[indexPath.section].list;
    if (indexPath.row < 0 || indexPath.row >= list.size())
        return cell;
    const Contact &row = list[indexPath.row];
    ImageLoader::sharedManager().setImageWithURL(
        cell->imgHead(), FileAddress::absoluteUrl(row.mHEAD_IMG().value_or(QString())), QStringLiteral("empty_photo"));
    cell->labTitle()->setText(row.mNAME().value_or(QString()));
    // Type "O" is what searchGroupList files under groups; such rows leave the department label
    // hidden.
    if (row.mTYPE() != QStringLiteral("O")) {
        dept->setText(row.mDEPT().value_or(QString()));
        dept->show();
    }
    return cell;
}

void SearchGroupViewController::didSelectRowAtIndexPath(TableView *table, const IndexPath &indexPath)
{
    // The row stays selected.
    switch (tagOf(table)) {
    case GroupList:
        if (indexPath.row >= 0 && indexPath.row < m_strangerGrpArr.size()) {
            // A group found on the server: its information, read from the server there.
            const QString groupId = textOf(m_strangerGrpArr[indexPath.row].toMap(), "groupId");
            Routes::push(Routes::group(groupId, Routes::GroupView::FoundInfo));
        }
        return;
    case PeopleList:
        if (indexPath.row >= 0 && indexPath.row < m_strangerUserArr.size()) {
            // No note is set here, so the screen opens in request mode, where the user can send
            // this person a friend request.
            auto *screen = new FriendDetailViewController;
            screen->setFriendInfoDic(m_strangerUserArr[indexPath.row].toMap());
            Routes::push(screen);
        }
        return;
    default:
        break;
    }
    if (m_searchArr.isEmpty()) {
        // Without a typed text there are no action rows, so such a tap has no search to start.
        if (!m_bEditing)
            return;
        // The focus goes first, so the field is no longer being edited when the results arrive.
        searchBarSearchButtonClicked();
        if (indexPath.row == 0)
            FindStrangerUser();
        else
            FindStrangerGrp();
        return;
    }
    if (indexPath.section < 0 || indexPath.section >= m_searchArr.size())
        return;
    const QList<Contact> &list = m_searchArr[indexPath.section].list;
    if (indexPath.row >= 0 && indexPath.row < list.size())
        openLocalRow(list[indexPath.row]);
}

void SearchGroupViewController::openLocalRow(const Contact &row)
{
    const bool unit = row.mTYPE() == QStringLiteral("O");
    // The user's own row leads to the "Me" tab, as a chat with oneself is not opened. Units are
    // left out of the test, so a unit whose ID equals the user's still opens its chat.
    if (!unit && row.mID() == DataEngine::getInstance()->userId()) {
        Routes::backToTab(Routes::Tab::Me, true);
        return;
    }
    // A unit, group or relation bucket opens a group chat with its ID; a person a
    // one-to-one chat.
    Routes::push(Routes::chat(unit ? ChatTarget::group(row) : ChatTarget::person(row)));
}
