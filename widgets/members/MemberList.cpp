/*
 * Lists a unit's people in pinyin sections and keeps the shared selection, the strip of picked
 * people and the radios of the visible rows in agreement. Rows flow from ContactDao through
 * PinyinIndex::build into m_index, which rowCount and rowAt then read by section and row. A tap
 * goes through toggle, which changes the selection first, then the strip and the radios;
 * showSelection rebuilds the strip from the selection after a change made elsewhere. Selection and
 * strip may each be absent, and the tick methods then skip the work that needs them.
 */
#include "widgets/members/MemberList.h"

#include "data/store/ContactDao.h"
#include "platform/DeviceMetrics.h"
#include "platform/ImageView.h"
#include "platform/SearchBar.h"
#include "widgets/screen/BaseViewController.h"

namespace {
const QString kCellId = QStringLiteral("selectMemberTableViewCell");
}

// ---- the rows of a unit ------------------------------------------------------------

void MemberList::listUnit(const QString &unitId, const QString &key)
{
    // The hide switch is read at each listing, so a change to it shows at the next listUnit, not
    // in the rows already held.
    m_index = PinyinIndex::build(ContactDao::searcherNodeContact(unitId, key), PinyinIndex::hidesInactive());
}

int MemberList::rowCount(int section) const
{
    if (section < 0 || section >= m_index.keySortList.size())
        return 0;
    const auto it = m_index.keyCountMap.constFind(m_index.keySortList.at(section));
    return it == m_index.keyCountMap.cend() ? 0 : int(it->size());
}

const Contact *MemberList::rowAt(const IndexPath &indexPath) const
{
    if (indexPath.section < 0 || indexPath.section >= m_index.keySortList.size())
        return nullptr;
    const auto it = m_index.keyCountMap.constFind(m_index.keySortList.at(indexPath.section));
    if (it == m_index.keyCountMap.cend() || indexPath.row < 0 || indexPath.row >= it->size())
        return nullptr;
    // The pointer leads into m_index, so it holds only until the next listUnit or clear; copy the
    // contact to keep it longer.
    return &it->at(indexPath.row);
}

QList<Contact> MemberList::withoutHidden(QList<Contact> rows)
{
    if (PinyinIndex::hidesInactive())
        rows.removeIf([](const Contact &c) { return PinyinIndex::isInactive(c); });
    return rows;
}

// ---- the ticks ---------------------------------------------------------------------

UnitView *MemberList::addStrip(QWidget *body, int top, UnitViewDelegate *owner)
{
    m_strip = new UnitView(QRect(0, top, body->width(), UnitView::kStripHeight), UnitView::DoneButton, body);
    m_strip->setDelegate(owner);
    m_strip->show();
    return m_strip;
}

UnitView *MemberList::layOut(QWidget *body, SearchBar *bar, TableView *list, UnitViewDelegate *owner)
{
    const QRect frame = BaseViewController::bodyFrame();
    const int W = frame.width();
    const int H = frame.height();
    body->setGeometry(frame);
    bar->setGeometry(0, 0, W, SearchBar::kHeight);
    // The list's bottom edge falls at H - kStripHeight, exactly where addStrip is told to put the
    // strip.
    list->setGeometry(0, SearchBar::kHeight, W, H - SearchBar::kHeight - UnitView::kStripHeight);
    return addStrip(body, H - UnitView::kStripHeight, owner);
}

void MemberList::showSelection(TableView *table)
{
    if (!m_strip || !m_selection)
        return;
    // Emptying first gives the strip the picking order and drops people no longer picked; adding
    // alone would show the others twice.
    m_strip->removeAll();
    for (const Contact &c : m_selection->contacts())
        m_strip->addNewUnit(c);
    if (table)
        redrawTicks(table);
}

void MemberList::toggle(const Contact &person, TableView *table)
{
    if (!m_selection)
        return;
    // The strip's cells are the selection's members: both change together.
    if (m_selection->remove(person)) {
        if (m_strip)
            m_strip->removeUnit(person);
    } else {
        m_selection->insert(person);
        if (m_strip)
            m_strip->addNewUnit(person);
    }
    redrawTicks(table);
}

bool MemberList::untick(UnitCell *cell)
{
    return cell && cell->contact() && m_selection && m_selection->remove(*cell->contact());
}

void MemberList::redrawTicks(TableView *table) const
{
    if (!table || !m_selection)
        return;
    // Rows out of sight are not touched: personCell reads the selection again when it fills a row.
    for (TableViewCell *visible : table->visibleCells()) {
        auto *cell = qobject_cast<selectMemberTableViewCell *>(visible);
        if (cell && !cell->checkBox()->isHidden())
            cell->setContactSelected(m_selection->contains(cell->contact()));
    }
}

// ---- the cells ---------------------------------------------------------------------

selectMemberTableViewCell *MemberList::rowCell(TableView *table)
{
    auto *cell = qobject_cast<selectMemberTableViewCell *>(table->dequeueReusableCellWithIdentifier(kCellId));
    return cell ? cell : new selectMemberTableViewCell;
}

selectMemberTableViewCell *MemberList::personCell(TableView *table, const Contact &person) const
{
    selectMemberTableViewCell *cell = rowCell(table);
    cell->setContactSelected(m_selection && m_selection->contains(person));
    cell->setSelectMemberTableViewCell(person);
    return cell;
}
