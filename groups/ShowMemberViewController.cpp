/*
 * Lists people in one table in two ways, with isShowUser() choosing between them. For a group's
 * members, resortContactList fills m_members from the group's id and the search text, and
 * sections, titles and index letters come from there; otherwise m_groupuserlist is shown in one
 * section as it was handed over. Both ways share rowAt, the row height and a cell without a check
 * box. The mode and its data must be set before viewDidLoad, which sets up title, search bar and
 * spacing once, while the table methods ask for the mode again on each call.
 */
#include "groups/ShowMemberViewController.h"

#include "data/DataEngine.h"
#include "data/FileAddress.h"
#include "data/roads/SettledChanges.h"
#include "groups/GroupSteps.h"
#include "platform/DeviceMetrics.h"
#include "platform/ImageLoader.h"
#include "platform/ImageView.h"
#include "platform/LayoutConstraint.h"
#include "platform/SearchBar.h"
#include "widgets/screen/Routes.h"

#include "ui_ShowMemberViewBody.h"

#include <QLabel>

namespace {
constexpr qreal kPlainSpacing = 0.001;
// The head image takes the place of the hidden radio.
constexpr qreal kImageX = -25;
} // namespace

ShowMemberViewController::ShowMemberViewController(QWidget *parent)
    : BaseViewController(parent)
    , m_ui(std::make_unique<Ui::ShowMemberViewBody>())
{
}

ShowMemberViewController::~ShowMemberViewController() = default;

// Null until viewDidLoad has built the body.
TableView *ShowMemberViewController::tabMember() const { return m_body ? m_ui->tabMember : nullptr; }
SearchBar *ShowMemberViewController::searchMember() const { return m_body ? m_ui->searchMember : nullptr; }

void ShowMemberViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    setStyleSheet(QStringLiteral("ShowMemberViewController { background: rgb(240,240,240); }"));
    const int W = int(DeviceMetrics::screenSize().width());
    const int bodyHeight = bodyFrame().height();
    m_body = new QWidget(this);
    m_ui->setupUi(m_body);
    m_body->setGeometry(bodyFrame());
    m_ui->searchMember->setGeometry(0, 0, W, SearchBar::kHeight);
    // The table starts the constraint's constant below the search bar's top edge.
    m_tabTopConstraint = new LayoutConstraint(SearchBar::kHeight, this);
    // Keeps the table's lower edge at the bottom of the body while its top moves: with a body 600
    // high, a constant of 50 gives y 50 and height 550, a constant of 0 gives y 0 and height 600.
    // Width and body height are captured by value, as they were at loading.
    const auto placeTable = [this, W, bodyHeight](qreal constant) {
        const int y = qRound(constant);
        m_ui->tabMember->setGeometry(0, y, W, bodyHeight - y);
    };
    connect(m_tabTopConstraint, &LayoutConstraint::constantChanged, this, placeTable);
    // The signal reports later changes only, so the first placing is done by hand.
    placeTable(m_tabTopConstraint->constant());
    m_body->show();

    SearchBar *bar = m_ui->searchMember;
    bar->setShowsCancelButton(false);
    bar->setPlaceholder(QStringLiteral("搜索"));
    TableView *table = m_ui->tabMember;
    table->setDataSource(this);
    table->setDelegate(this);
    table->setBounces(false);
    setExtraCellLineHidden(table);
    if (isShowUser()) {
        addTitleBarWithBackBtn(groupName(), true);
        // Changes of other groups are passed over, and a group without an id matches none. The
        // name is asked for anew through groupName, the same way as for the first title.
        connect(&SettledChanges::instance(), &SettledChanges::groupChanged, this, [this](const QString &groupId) {
            if (m_curOrgContact && groupId == m_curOrgContact->mID() && labelTitle())
                labelTitle()->setText(groupName());
        });
        // The index is rebuilt before the reload, so that the counts and rows the table asks for
        // come from the same list.
        connect(bar, &SearchBar::textDidChange, this, [this](const QString &text) {
            resortContactList(text);
            m_ui->tabMember->reloadData();
        });
        table->setSectionHeaderHeight(MemberList::kIndexHeaderHeight);
        table->setSectionFooterHeight(MemberList::kIndexFooterHeight);
        // Fills the index before the reloadData at the end; without this the table would stay
        // empty until something was typed.
        resortContactList(QString());
    } else {
        // Hiding the bar alone would leave a gap; the new constant runs placeTable, which moves
        // the table up into its place.
        bar->hide();
        m_tabTopConstraint->setConstant(0);
        table->setSectionHeaderHeight(kPlainSpacing);
        table->setSectionFooterHeight(kPlainSpacing);
        addTitleBarWithBackBtn(QStringLiteral("管理员"), true);
    }
    table->reloadData();
}

QString ShowMemberViewController::groupName() const
{
    return m_curOrgContact ? GroupSteps::nameOf(*m_curOrgContact) : QString();
}

// Without a group or its id the list is cleared, so no members of an earlier fill stay behind.
void ShowMemberViewController::resortContactList(const QString &text)
{
    if (m_curOrgContact && m_curOrgContact->mID())
        m_members.listUnit(*m_curOrgContact->mID(), text);
    else
        m_members.clear();
}

// The pointer leads into the list of the current mode and holds only until that list is filled
// anew. The plain list has section 0 alone, so an index in another section gives null.
const Contact *ShowMemberViewController::rowAt(const IndexPath &indexPath) const
{
    if (isShowUser())
        return m_members.rowAt(indexPath);
    if (indexPath.section != 0 || indexPath.row < 0 || indexPath.row >= m_groupuserlist.size())
        return nullptr;
    return &m_groupuserlist.at(indexPath.row);
}

int ShowMemberViewController::numberOfSectionsInTableView(TableView *)
{
    return isShowUser() ? m_members.sectionCount() : 1;
}

int ShowMemberViewController::numberOfRowsInSection(TableView *, int section)
{
    if (isShowUser())
        return m_members.rowCount(section);
    return section == 0 ? int(m_groupuserlist.size()) : 0;
}

QString ShowMemberViewController::titleForHeaderInSection(TableView *, int section)
{
    return isShowUser() ? m_members.sectionTitle(section) : QString();
}

QStringList ShowMemberViewController::sectionIndexTitlesForTableView(TableView *)
{
    return isShowUser() ? m_members.indexTitles() : QStringList();
}

qreal ShowMemberViewController::heightForRowAtIndexPath(TableView *, const IndexPath &)
{
    return MemberList::kRowHeight;
}

qreal ShowMemberViewController::heightForHeaderInSection(TableView *, int)
{
    // The same values that viewDidLoad sets on the table itself; change header and footer heights
    // in both places together.
    return isShowUser() ? MemberList::kIndexHeaderHeight : kPlainSpacing;
}

qreal ShowMemberViewController::heightForFooterInSection(TableView *, int)
{
    return isShowUser() ? MemberList::kIndexFooterHeight : kPlainSpacing;
}

TableViewCell *ShowMemberViewController::cellForRowAtIndexPath(TableView *table, const IndexPath &indexPath)
{
    const Contact *person = rowAt(indexPath);
    // An index without a person still has to yield a cell, so the table gets an unfilled one.
    if (!person)
        return MemberList::rowCell(table);
    selectMemberTableViewCell *cell;
    if (isShowUser()) {
        cell = m_members.personCell(table, *person);
    } else {
        // These people are not in m_members, so the cell is filled here by hand. An absent name or
        // picture address is read as an empty text.
        cell = MemberList::rowCell(table);
        ImageView *head = cell->headImage();
        ImageLoader::sharedManager().setImageWithURL(
            head, FileAddress::absoluteUrl(person->mHEAD_IMG().value_or(QString())), QStringLiteral("empty_photo"));
        // Half the height turns a square image into a circle: 40 high gives a radius of 20.
        head->setCornerRadius(head->height() / 2.0);
        cell->titleLabel()->setText(person->mNAME().value_or(QString()));
        cell->detailLabel()->hide();
    }
    // Done after both branches, since nobody can be ticked here in either mode.
    cell->checkBox()->hide();
    cell->imagexconstraint()->setConstant(kImageX);
    return cell;
}

void ShowMemberViewController::didSelectRowAtIndexPath(TableView *table, const IndexPath &indexPath)
{
    table->deselectRowAtIndexPath(indexPath, false);
    const Contact *row = rowAt(indexPath);
    if (!row)
        return;
    // Copied because `row` points into a list that may be refilled while the next screen opens.
    const Contact person = *row;
    const QString id = person.mID().value_or(QString());
    // This test comes before the one for the user's own id, so in the plain list the user's own
    // row opens a profile like the others.
    if (!isShowUser()) {
        Routes::push(Routes::contactDetail(id, Routes::ContactFrom::MemberList));
        return;
    }
    if (id == DataEngine::getInstance()->userId()) {
        Routes::backToTab(Routes::Tab::Me, true);
        return;
    }
    Routes::push(Routes::chat(ChatTarget::person(person)));
}
