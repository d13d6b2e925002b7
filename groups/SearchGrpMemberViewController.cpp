/*
 * Turns typed text into at most two sections of directory rows and lets the user tick people into
 * a selection shared with other screens. A change of text replaces m_searchArr and reloads the
 * table, whose counts, titles and rows are read from that list. A tap on a person goes to
 * m_members, which holds the selection and the strip; a tap on a unit opens another chooser with
 * the same selection and create type. The list's height follows the keyboard through m_listbottom,
 * which has to exist before the keyboard signals are connected.
 */
#include "groups/SearchGrpMemberViewController.h"

#include "data/store/ContactDao.h"
#include "groups/selectTableViewController.h"
#include "platform/DeviceMetrics.h"
#include "platform/ImageView.h"
#include "platform/LayoutConstraint.h"
#include "platform/NavigationController.h"
#include "platform/NoticeOverlay.h"
#include "platform/SearchBar.h"
#include "widgets/screen/MainDrawer.h"
#include "widgets/members/PickerCompletion.h"

#include "ui_SearchGrpMemberViewController.h"

#include <QGuiApplication>
#include <QInputMethod>
#include <QLabel>
#include <QLineEdit>

#include <cmath>

namespace {
constexpr qreal kHeaderHeight = 30;
// Next to nothing, so that no visible gap is left below a section.
constexpr qreal kFooterHeight = 0.001;
// A unit row's head image moves into the place of its hidden radio.
constexpr qreal kUnitImageX = -18;
const QString kUnitTitleStyle = QStringLiteral("color: rgb(51,51,51); background: transparent; font-size: 13px;");
const QString kPersonTitleStyle = QStringLiteral("color: rgb(51,51,51); background: transparent; font-size: 15px;");
const QString kPersonDetailStyle = QStringLiteral("color: rgb(85,85,85); background: transparent; font-size: 12px;");

// The type is optional: a row without one counts as a person, as does a row with a type other than
// "O".
bool isUnit(const Contact &c)
{
    const std::optional<QString> &type = c.mTYPE();
    return type && *type == QLatin1String("O");
}
}

SearchGrpMemberViewController::SearchGrpMemberViewController(QWidget *parent)
    : BaseViewController(parent)
    , m_ui(std::make_unique<Ui::SearchGrpMemberViewController>())
{
}

SearchGrpMemberViewController::~SearchGrpMemberViewController() = default;

// Ignored unless the opener is the top screen, so a late or repeated call cannot stack a search
// over some other screen. Selection and create type are set before the push, so the screen has
// both when it loads.
void SearchGrpMemberViewController::openAbove(const ViewController *opener, MemberSelection::Shared selection,
                                              const QString &createType)
{
    NavigationController *nav = MainDrawer::navigationController();
    if (!nav || nav->topViewController() != opener)
        return;
    auto *search = new SearchGrpMemberViewController;
    search->setSelectedContact(std::move(selection));
    search->setCreateType(createType);
    nav->pushViewController(search, true);
}

// Null until viewDidLoad has built the body; callers that may run earlier have to test the result.
QLineEdit *SearchGrpMemberViewController::searchField() const
{
    return m_body ? m_ui->searchgrpmeber->textField() : nullptr;
}
SearchBar *SearchGrpMemberViewController::searchgrpmeber() const { return m_body ? m_ui->searchgrpmeber : nullptr; }
TableView *SearchGrpMemberViewController::tablegrpmember() const { return m_body ? m_ui->tablegrpmember : nullptr; }

void SearchGrpMemberViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    setStyleSheet(QStringLiteral("SearchGrpMemberViewController { background: white; }"));
    // A title bar with back: without it the only way out of the search would be to
    // complete the picking (for "CREATECHAT", founding a discussion group).
    addTitleBarWithBackBtn(QStringLiteral("搜索成员"), true);
    const int W = int(DeviceMetrics::screenSize().width());
    m_body = new QWidget(this);
    m_ui->setupUi(m_body);
    m_body->setGeometry(bodyFrame());
    m_ui->searchgrpmeber->setGeometry(0, 0, W, SearchBar::kHeight);
    m_body->show();

    // The strip sits under the search bar, so the keyboard never covers it.
    m_members.addStrip(m_body, SearchBar::kHeight, this);

    // Created before the keyboard connections below, since keyboardChanged uses it without a test.
    // Its starting value of 0 raises no signal here, which is why placeList is also called by hand
    // after the connections.
    m_listbottom = new LayoutConstraint(0, this);
    connect(m_listbottom, &LayoutConstraint::constantChanged, this, [this] { placeList(); });
    // Both signals are needed: the keyboard can change its height while it stays open, and it can
    // open or close without a new rectangle.
    connect(QGuiApplication::inputMethod(), &QInputMethod::keyboardRectangleChanged, this,
            [this] { keyboardChanged(); });
    connect(QGuiApplication::inputMethod(), &QInputMethod::visibleChanged, this, [this] { keyboardChanged(); });
    placeList();

    TableView *table = m_ui->tablegrpmember;
    table->setDataSource(this);
    table->setDelegate(this);
    table->setBounces(true);
    setExtraCellLineHidden(table);

    SearchBar *bar = m_ui->searchgrpmeber;
    bar->setPlaceholder(QStringLiteral("输入用户名或群组名搜索"));
    bar->setShowsCancelButton(false);
    // The results are replaced and the table reloaded in one step, so the table does not go on
    // asking for rows of the old list.
    connect(bar, &SearchBar::textDidChange, this, [this](const QString &text) {
        m_searchArr = searchGroupList(text);
        m_ui->tablegrpmember->reloadData();
    });
    // The keyboard's return key closes the keyboard; the text stays.
    connect(bar, &SearchBar::searchButtonClicked, this, [this] { searchField()->clearFocus(); });
    m_searchArr.clear();
    table->reloadData();
}

void SearchGrpMemberViewController::viewWillAppear(bool animated)
{
    BaseViewController::viewWillAppear(animated);
    // Back from a unit chooser: the strip, and the ticks in sight, follow what was
    // picked there.
    m_members.showSelection(tablegrpmember());
}

// Gives the list what the search bar and the strip leave, less the constraint's constant. With a
// body 600 high, a list top of 100 and a keyboard of 260, the height is 240; with a keyboard of
// 520 it would be -20, and qMax makes it 0.
void SearchGrpMemberViewController::placeList()
{
    if (!m_body)
        return;
    const int listTop = SearchBar::kHeight + UnitView::kStripHeight;
    const int bottom = qRound(m_listbottom->constant());
    m_ui->tablegrpmember->setGeometry(0, listTop, m_body->width(), qMax(0, m_body->height() - listTop - bottom));
}

// Only stores the height; the constraint's constantChanged signal then leads to placeList. A
// hidden keyboard counts as 0 even if its rectangle still has a height, and a height of 260.7 is
// cut to 260.
void SearchGrpMemberViewController::keyboardChanged()
{
    QInputMethod *input = QGuiApplication::inputMethod();
    const qreal keyboard = input->isVisible() ? std::floor(input->keyboardRectangle().height()) : 0;
    m_listbottom->setConstant(keyboard);
}

QList<SearchGrpMemberViewController::ResultSection> SearchGrpMemberViewController::searchGroupList(const QString &key)
{
    // Answered without asking the directory, so clearing the search bar empties the list.
    if (key.isEmpty())
        return {};
    // One row per distinct id (a person filed under several units is listed once), with
    // the columns a result row shows and hands on.
    QList<Contact> rows = ContactDao::searchOncePerId(key, ContactDao::SearchColumns::Listed);
    // Splits the rows while keeping their order: person A, unit U, person B become people A, B and
    // units U. The rows are moved out, so `rows` must not be read after the loop.
    QList<Contact> people, units;
    people.reserve(rows.size());
    for (Contact &row : rows)
        (isUnit(row) ? units : people).append(std::move(row));
    // Hidden entries are taken out before the test for emptiness, so a key that matches only
    // hidden people gives no "用户" section. Sections are left out when empty, which means that
    // section 0 holds the units when no person is found.
    people = MemberList::withoutHidden(std::move(people));
    QList<ResultSection> sections;
    if (!people.isEmpty())
        sections.append({QStringLiteral("用户"), std::move(people)});
    if (!units.isEmpty())
        sections.append({QStringLiteral("群组"), std::move(units)});
    return sections;
}

// The strip and the table show the same selection, so the table is reloaded once untick reports
// true; otherwise the person's row would keep its tick.
void SearchGrpMemberViewController::extendCellTouched(UnitCell *cell)
{
    if (m_members.untick(cell))
        if (TableView *table = tablegrpmember())
            table->reloadData();
}

// The field gives up the focus first, so that the keyboard is on its way out before the picking is
// completed.
void SearchGrpMemberViewController::unitDoneTouched(QAbstractButton *)
{
    if (QLineEdit *field = searchField())
        field->clearFocus();
    PickerCompletion::unitDoneTouched(this, m_CreateType, m_members.selection());
}

void SearchGrpMemberViewController::showAlertHUD(const QString &text)
{
    NoticeOverlay::Options options;
    options.duration = 1.5;
    options.fadeSeconds = 0.5;
    // Centred on this widget's own rectangle, not on the screen.
    NoticeOverlay::show(this, text, QRectF(rect()).center(), options);
}

// ---- the list ----------------------------------------------------------------------

const Contact *SearchGrpMemberViewController::rowAt(const IndexPath &indexPath) const
{
    // The pointer leads into m_searchArr and holds only until the next search replaces that list.
    // An index outside the list gives null, so callers need no range test of their own.
    if (indexPath.section < 0 || indexPath.section >= m_searchArr.size())
        return nullptr;
    const QList<Contact> &list = m_searchArr.at(indexPath.section).list;
    if (indexPath.row < 0 || indexPath.row >= list.size())
        return nullptr;
    return &list.at(indexPath.row);
}

int SearchGrpMemberViewController::numberOfSectionsInTableView(TableView *)
{
    return int(m_searchArr.size());
}

int SearchGrpMemberViewController::numberOfRowsInSection(TableView *, int section)
{
    return section >= 0 && section < m_searchArr.size() ? int(m_searchArr.at(section).list.size()) : 0;
}

QString SearchGrpMemberViewController::titleForHeaderInSection(TableView *, int section)
{
    return section >= 0 && section < m_searchArr.size() ? m_searchArr.at(section).name : QString();
}

qreal SearchGrpMemberViewController::heightForRowAtIndexPath(TableView *, const IndexPath &)
{
    return MemberList::kRowHeight;
}

qreal SearchGrpMemberViewController::heightForHeaderInSection(TableView *, int)
{
    return kHeaderHeight;
}

qreal SearchGrpMemberViewController::heightForFooterInSection(TableView *, int)
{
    return kFooterHeight;
}

TableViewCell *SearchGrpMemberViewController::cellForRowAtIndexPath(TableView *table, const IndexPath &indexPath)
{
    // A reused cell starts from the layout's look (a person row), whatever it showed.
    const Contact *row = rowAt(indexPath);
    // The table has to get a cell even for an index without a row, so it is given an unfilled one.
    if (!row)
        return MemberList::rowCell(table);
    // Style sheets are costly to apply: each is set only when the cell shows another.
    const auto style = [](QLabel *label, const QString &sheet) {
        if (label->styleSheet() != sheet)
            label->setStyleSheet(sheet);
    };
    // Units have no check box because they cannot be picked. What is hidden or moved here need not
    // be undone by hand: rowCell gives the next user of the cell the layout's look again.
    if (isUnit(*row)) {
        selectMemberTableViewCell *cell = MemberList::rowCell(table);
        cell->setSelectMemberTableViewCell(*row);
        style(cell->titleLabel(), kUnitTitleStyle);
        cell->detailLabel()->hide();
        cell->checkBox()->hide();
        cell->imagexconstraint()->setConstant(kUnitImageX);
        return cell;
    }
    // Asked of m_members rather than of the static rowCell, because a person's cell depends on the
    // selection held there.
    selectMemberTableViewCell *cell = m_members.personCell(table, *row);
    style(cell->titleLabel(), kPersonTitleStyle);
    style(cell->detailLabel(), kPersonDetailStyle);
    cell->detailLabel()->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return cell;
}

void SearchGrpMemberViewController::didSelectRowAtIndexPath(TableView *table, const IndexPath &indexPath)
{
    table->deselectRowAtIndexPath(indexPath, false);
    const Contact *row = rowAt(indexPath);
    // Without a shared selection there is nothing to tick into or to hand to the unit chooser, so
    // the tap has no effect.
    if (!row || !m_members.selection())
        return;
    // Copied because `row` points into m_searchArr and would dangle if the calls below led to a
    // new search.
    const Contact picked = *row;
    if (isUnit(picked)) {
        // A unit opens on its members; it is never picked itself.
        selectTableViewController::openOn(picked, m_members.selection(), m_CreateType);
        return;
    }
    m_members.toggle(picked, table);
}
