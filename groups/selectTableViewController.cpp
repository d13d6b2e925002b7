/*
 * Lists the members of one unit in lettered sections and lets the user tick them into a selection
 * shared with the opening screen. openOn hands over the unit, selection and create type before the
 * push, since viewDidLoad reads the unit for the title and the first list. From then on m_members
 * holds the rows and the table callbacks forward to it, so a new filter text means rebuilding its
 * list first and reloading the table second.
 */
#include "groups/selectTableViewController.h"

#include "data/TabRefresh.h"
#include "platform/NavigationController.h"
#include "platform/SearchBar.h"
#include "widgets/screen/MainDrawer.h"
#include "widgets/members/PickerCompletion.h"

#include "ui_selectTableViewBody.h"

selectTableViewController::selectTableViewController(QWidget *parent)
    : BaseViewController(parent)
    , m_ui(std::make_unique<Ui::selectTableViewBody>())
{
}

selectTableViewController::~selectTableViewController() = default;

void selectTableViewController::openOn(const Contact &unit, MemberSelection::Shared selection,
                                       const QString &createType)
{
    NavigationController *nav = MainDrawer::navigationController();
    // Checked before the chooser is created, so that no parentless widget is left over when there
    // is no stack to take it.
    if (!nav)
        return;
    auto *chooser = new selectTableViewController;
    chooser->setCurOrgContact(unit);
    chooser->setSelectedContact(std::move(selection));
    chooser->setCreateType(createType);
    nav->pushViewController(chooser, true);
}

// setupUi assigns the pointers in m_ui, so this is null until viewDidLoad has created m_body, and
// callers have to check.
TableView *selectTableViewController::tabMember() const { return m_body ? m_ui->tabMember : nullptr; }
SearchBar *selectTableViewController::searchMember() const { return m_body ? m_ui->searchMember : nullptr; }

void selectTableViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    setStyleSheet(QStringLiteral("selectTableViewController { background: rgb(240,240,240); }"));
    addTitleBarWithBackBtn(m_curOrgContact.mNAME().value_or(QString()), true);
    m_body = new QWidget(this);
    m_ui->setupUi(m_body);
    m_members.layOut(m_body, m_ui->searchMember, m_ui->tabMember, this);
    m_body->show();

    SearchBar *bar = m_ui->searchMember;
    bar->setShowsCancelButton(false);
    bar->setPlaceholder(QStringLiteral("搜索"));
    connect(bar, &SearchBar::textDidChange, this, [this](const QString &text) {
        // The rows are rebuilt before the reload because the table takes its counts and cells from
        // them; the other order would show the previous text's result.
        resortContactList(text);
        m_ui->tabMember->reloadData();
    });
    TableView *table = m_ui->tabMember;
    table->setDataSource(this);
    table->setDelegate(this);
    table->setBounces(false);
    table->setSectionHeaderHeight(MemberList::kIndexHeaderHeight);
    table->setSectionFooterHeight(MemberList::kIndexFooterHeight);
    setExtraCellLineHidden(table);
    resortContactList(QString());
    table->reloadData();
    // Filled once: this chooser opens no screen that could change the selection.
    m_members.showSelection();
}

void selectTableViewController::resortContactList(const QString &key)
{
    // A unit without an ID is looked up with an empty one. The table is not reloaded here: the
    // caller does that, or it keeps showing rows of the old list.
    m_members.listUnit(m_curOrgContact.mID().value_or(QString()), key);
}

void selectTableViewController::extendCellTouched(UnitCell *cell)
{
    // The touched cell is in the strip, while the same person may also have a row in the table;
    // the reload lets that row's tick follow.
    if (m_members.untick(cell))
        if (TableView *table = tabMember())
            table->reloadData();
}

void selectTableViewController::unitDoneTouched(QAbstractButton *)
{
    PickerCompletion::unitDoneTouched(this, m_CreateType, m_members.selection());
}

void selectTableViewController::btnBack()
{
    // Set before the base class leaves the screen, so the flag is already up if the main screen
    // appears during that call.
    TabRefresh::setNeeded(true);
    BaseViewController::btnBack();
}

// ---- the list ----------------------------------------------------------------------

int selectTableViewController::numberOfSectionsInTableView(TableView *)
{
    return m_members.sectionCount();
}

int selectTableViewController::numberOfRowsInSection(TableView *, int section)
{
    return m_members.rowCount(section);
}

QString selectTableViewController::titleForHeaderInSection(TableView *, int section)
{
    return m_members.sectionTitle(section);
}

QStringList selectTableViewController::sectionIndexTitlesForTableView(TableView *)
{
    return m_members.indexTitles();
}

qreal selectTableViewController::heightForRowAtIndexPath(TableView *, const IndexPath &)
{
    return MemberList::kRowHeight;
}

qreal selectTableViewController::heightForHeaderInSection(TableView *, int)
{
    return MemberList::kIndexHeaderHeight;
}

qreal selectTableViewController::heightForFooterInSection(TableView *, int)
{
    return MemberList::kIndexFooterHeight;
}

TableViewCell *selectTableViewController::cellForRowAtIndexPath(TableView *table, const IndexPath &indexPath)
{
    const Contact *member = m_members.rowAt(indexPath);
    // An index path without a member still gets a cell, a plain one.
    return member ? m_members.personCell(table, *member) : MemberList::rowCell(table);
}

void selectTableViewController::didSelectRowAtIndexPath(TableView *table, const IndexPath &indexPath)
{
    // The row's highlight is dropped at once, as the choice is shown by the tick instead.
    table->deselectRowAtIndexPath(indexPath, false);
    if (const Contact *member = m_members.rowAt(indexPath))
        m_members.toggle(*member, table);
}
