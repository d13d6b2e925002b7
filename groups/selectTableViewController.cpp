#include "groups/selectTableViewController.h"

#include "data/store/ContactDao.h"
#include "platform/DeviceMetrics.h"
#include "platform/SearchBar.h"
#include "widgets/MainDrawer.h"
#include "widgets/PickerCompletion.h"
#include "widgets/selectMemberTableViewCell.h"

#include "ui_selectTableViewBody.h"

namespace {
const QString kCellId = QStringLiteral("selectMemberTableViewCell");
constexpr qreal kRowHeight = 50;
constexpr qreal kHeaderHeight = 20;
constexpr qreal kFooterHeight = 5;
}

selectTableViewController::selectTableViewController(QWidget *parent)
    : BaseViewController(parent)
    , m_ui(std::make_unique<Ui::selectTableViewBody>())
{
}

selectTableViewController::~selectTableViewController() = default;

TableView *selectTableViewController::tabMember() const { return m_body ? m_ui->tabMember : nullptr; }
SearchBar *selectTableViewController::searchMember() const { return m_body ? m_ui->searchMember : nullptr; }

void selectTableViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    setStyleSheet(QStringLiteral("selectTableViewController { background: rgb(240,240,240); }"));
    addTitleBarWithBackBtn(m_curOrgContact.mNAME().value_or(QString()), true);
    const int W = int(DeviceMetrics::screenSize().width());
    const int H = int(DeviceMetrics::screenSize().height());
    const int top = DeviceMetrics::topBarHeight();
    const int bodyHeight = H - top;
    m_body = new QWidget(this);
    m_ui->setupUi(m_body);
    m_body->setGeometry(0, top, W, bodyHeight);
    m_ui->searchMember->setGeometry(0, 0, W, SearchBar::kHeight);
    m_ui->tabMember->setGeometry(0, SearchBar::kHeight, W, bodyHeight - SearchBar::kHeight - UnitView::kStripHeight);
    m_body->show();

    SearchBar *bar = m_ui->searchMember;
    bar->setShowsCancelButton(false);
    bar->setPlaceholder(QStringLiteral("搜索"));
    connect(bar, &SearchBar::textDidChange, this, [this](const QString &text) {
        resortContactList(text);
        m_ui->tabMember->reloadData();
    });
    TableView *table = m_ui->tabMember;
    table->setDataSource(this);
    table->setDelegate(this);
    table->setBounces(false);
    table->setSectionHeaderHeight(kHeaderHeight);
    table->setSectionFooterHeight(kFooterHeight);
    setExtraCellLineHidden(table);
    resortContactList(QString());
    table->reloadData();

    m_strip = new UnitView(QRect(0, bodyHeight - UnitView::kStripHeight, W, UnitView::kStripHeight),
                           UnitView::DoneButton, m_body);
    m_strip->setDelegate(this);
    m_strip->show();
    // Filled once: this chooser opens no screen that could change the selection.
    if (m_selectedContact)
        for (const Contact &c : m_selectedContact->contacts())
            m_strip->addNewUnit(c);
}

void selectTableViewController::resortContactList(const QString &key)
{
    // The unit id is bound and the key matched literally: a quote, "%" or "_" typed
    // in the filter finds names holding it.
    const QList<Contact> rows = ContactDao::searcherNodeContact(m_curOrgContact.mID().value_or(QString()), key);
    m_index = PinyinIndex::build(rows, PinyinIndex::hidesInactive());
}

void selectTableViewController::extendCellTouched(UnitCell *cell)
{
    if (!cell || !cell->contact() || !m_selectedContact)
        return;
    m_selectedContact->remove(*cell->contact());
    if (TableView *table = tabMember())
        table->reloadData();
}

void selectTableViewController::unitDoneTouched(QAbstractButton *)
{
    PickerCompletion::unitDoneTouched(this, m_CreateType, m_selectedContact);
}

void selectTableViewController::btnBack()
{
    MainDrawer::setNeedRefresh(true);
    BaseViewController::btnBack();
}

// ---- the list ----------------------------------------------------------------------

const Contact *selectTableViewController::rowAt(const IndexPath &indexPath) const
{
    if (indexPath.section < 0 || indexPath.section >= m_index.keySortList.size())
        return nullptr;
    const auto it = m_index.keyCountMap.constFind(m_index.keySortList.at(indexPath.section));
    if (it == m_index.keyCountMap.cend() || indexPath.row < 0 || indexPath.row >= it->size())
        return nullptr;
    return &it->at(indexPath.row);
}

int selectTableViewController::numberOfSectionsInTableView(TableView *)
{
    return m_index.sectionCount();
}

int selectTableViewController::numberOfRowsInSection(TableView *, int section)
{
    if (section < 0 || section >= m_index.keySortList.size())
        return 0;
    return int(m_index.keyCountMap.value(m_index.keySortList.at(section)).size());
}

QString selectTableViewController::titleForHeaderInSection(TableView *, int section)
{
    return m_index.keySortList.value(section);
}

QStringList selectTableViewController::sectionIndexTitlesForTableView(TableView *)
{
    return m_index.keySortList;
}

qreal selectTableViewController::heightForRowAtIndexPath(TableView *, const IndexPath &)
{
    return kRowHeight;
}

qreal selectTableViewController::heightForHeaderInSection(TableView *, int)
{
    return kHeaderHeight;
}

qreal selectTableViewController::heightForFooterInSection(TableView *, int)
{
    return kFooterHeight;
}

TableViewCell *selectTableViewController::cellForRowAtIndexPath(TableView *table, const IndexPath &indexPath)
{
    auto *cell = qobject_cast<selectMemberTableViewCell *>(table->dequeueReusableCellWithIdentifier(kCellId));
    if (!cell)
        cell = new selectMemberTableViewCell;
    if (const Contact *member = rowAt(indexPath)) {
        cell->setContactSelected(m_selectedContact && containsContact(*m_selectedContact, *member));
        cell->setSelectMemberTableViewCell(*member);
    }
    return cell;
}

void selectTableViewController::didSelectRowAtIndexPath(TableView *table, const IndexPath &indexPath)
{
    table->deselectRowAtIndexPath(indexPath, false);
    const Contact *row = rowAt(indexPath);
    if (!row || !m_selectedContact)
        return;
    const Contact member = *row;
    if (m_selectedContact->remove(member)) {
        m_strip->removeUnit(member);
    } else {
        m_selectedContact->insert(member);
        m_strip->addNewUnit(member);
    }
    if (auto *cell = qobject_cast<selectMemberTableViewCell *>(table->cellForRowAtIndexPath(indexPath)))
        cell->setContactSelected(m_selectedContact->contains(member));
}
