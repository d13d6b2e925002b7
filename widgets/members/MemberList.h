#pragma once

#include "data/store/Contact.h"
#include "platform/TableView.h"
#include "widgets/members/MemberSelection.h"
#include "widgets/members/PinyinIndex.h"
#include "widgets/members/UnitView.h"
#include "widgets/members/selectMemberTableViewCell.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

class QWidget;
class SearchBar;

// The list of people on a member screen, and the selection they are ticked into.
//
// The rows: a unit's members, read from the local directory, filtered by name and
// filed under the pinyin index (PinyinIndex: "#" first, people who never activated
// their account left out while "IS_SHOW_UNACTIVE_USER" is "OFF"); a screen whose rows
// are of its own (the member picker's circles, the member search's results) lists
// them itself and uses the rest.
//
// The ticks: the selection shared along the member picking (MemberSelection), the
// strip that shows it (UnitView) and the radios of the rows in sight. Without a
// selection nothing is ticked and a row's radio stays off.
class MemberList
{
public:
    static constexpr qreal kRowHeight = 50;
    // The index's section header and footer.
    static constexpr qreal kIndexHeaderHeight = 20;
    static constexpr qreal kIndexFooterHeight = 5;

    explicit MemberList(MemberSelection::Shared selection = {}) : m_selection(std::move(selection)) {}

    // ---- the rows of a unit ----------------------------------------------------------

    // The unit's members whose names hold the key (bound, and matched literally: a
    // quote, "%" or "_" finds names holding it), under the pinyin index. Its sub-units
    // are rows beside its people.
    void listUnit(const QString &unitId, const QString &key);
    // Nobody.
    void clear() { m_index = PinyinIndex(); }
    const PinyinIndex &index() const { return m_index; }

    int sectionCount() const { return m_index.sectionCount(); }
    int rowCount(int section) const;
    // The section's index key; none out of range.
    QString sectionTitle(int section) const { return m_index.keySortList.value(section); }
    // The keys, for the table's side index.
    const QStringList &indexTitles() const { return m_index.keySortList; }
    // The member under that index path; none out of range.
    const Contact *rowAt(const IndexPath &indexPath) const;

    // Of these rows, those a member list shows: people who never activated their
    // account are left out while the directory's switch hides them.
    static QList<Contact> withoutHidden(QList<Contact> rows);

    // ---- the ticks -------------------------------------------------------------------

    void setSelection(MemberSelection::Shared selection) { m_selection = std::move(selection); }
    const MemberSelection::Shared &selection() const { return m_selection; }

    // The strip of a picking screen: across `body` at `top`, with its done button,
    // reporting to `owner`; shown, and empty until showSelection().
    UnitView *addStrip(QWidget *body, int top, UnitViewDelegate *owner);
    // The body of a picking screen laid out: below the title bar, filling the rest of
    // the screen, the search bar across its top, the strip (as addStrip) across its
    // bottom, the list between.
    UnitView *layOut(QWidget *body, SearchBar *bar, TableView *list, UnitViewDelegate *owner);
    UnitView *strip() const { return m_strip; }

    // The strip shows the selection again, in the order it was picked, and the rows in
    // sight of `table` their ticks (the other screens of the picking change it).
    void showSelection(TableView *table = nullptr);
    // A tap on a person's row: out of the selection and the strip when in, else at the
    // end of both; the rows in sight of `table` follow (the person may show twice).
    void toggle(const Contact &person, TableView *table);
    // A touch on a strip cell: its person leaves the selection (the strip takes the
    // cell away itself). Whether one did.
    bool untick(UnitCell *cell);
    // The radios of the rows in sight follow the selection; a row whose radio is
    // hidden (a unit in the member search) is left as it is.
    void redrawTicks(TableView *table) const;

    // ---- the cells -------------------------------------------------------------------

    // A picker row handed out again by the table, or a new one.
    static selectMemberTableViewCell *rowCell(TableView *table);
    // A picker row showing the person, its radio on when the selection holds them.
    selectMemberTableViewCell *personCell(TableView *table, const Contact &person) const;

private:
    PinyinIndex m_index;
    MemberSelection::Shared m_selection;
    QPointer<UnitView> m_strip;
};
