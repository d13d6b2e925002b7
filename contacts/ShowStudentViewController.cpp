/*
 * Lists the students under one directory node, narrowed by grade, major and class or found by a
 * typed key. Three value lists, with a position in each, hold the filter: chosen() turns a
 * position into a value, and refreshView() turns the values into rows, button titles and the route
 * line. The picker screen returns a position through a setCurIndex method, which clears dependent
 * choices and refreshes. In pick mode m_members supplies the rows and keeps the selection;
 * otherwise a tap opens a chat. The node ID and the mode must be set before viewDidLoad, which
 * queries and lays out by them.
 */
#include "contacts/ShowStudentViewController.h"

#include "contacts/ShowSearchViewController.h"
#include "contacts/ShowStudentTableViewCell.h"
#include "data/FileAddress.h"
#include "data/store/ContactDao.h"
#include "platform/DeviceMetrics.h"
#include "platform/ImageLoader.h"
#include "platform/ImageView.h"
#include "platform/NoticeOverlay.h"
#include "platform/PlainLabel.h"
#include "platform/ProgressHUD.h"
#include "platform/SearchBar.h"
#include "widgets/members/PickerCompletion.h"
#include "widgets/screen/Routes.h"

#include "ui_ShowStudentViewBody.h"

#include <QLabel>
#include <QPushButton>

namespace {
// The key each list's picker is opened with: the list's column.
const QString kGrade = QStringLiteral("NJ");
const QString kMajor = QStringLiteral("PROF_NAME");
const QString kClass = QStringLiteral("CLASS_NAME");
// The major and class buttons' titles while nothing is chosen, as the layout has them.
const QString kMajorTitle = QStringLiteral("专业");
const QString kClassTitle = QStringLiteral("班级");
const QString kShowCellId = QStringLiteral("ShowStudentTableViewCell");
constexpr int kStripHeight = 50;
constexpr qreal kHeaderHeight = 1;
constexpr qreal kFooterHeight = 0.001;
}

ShowStudentViewController::ShowStudentViewController(QWidget *parent)
    : BaseViewController(parent)
    , m_ui(std::make_unique<Ui::ShowStudentViewBody>())
{
}

ShowStudentViewController::~ShowStudentViewController() = default;

// These accessors give null until viewDidLoad has built the body, and showAlertHUD and
// searchTextChanged test for that.
QPushButton *ShowStudentViewController::btProf() const { return m_body ? m_ui->btProf : nullptr; }
QPushButton *ShowStudentViewController::btClass() const { return m_body ? m_ui->btClass : nullptr; }
TableView *ShowStudentViewController::tableview() const { return m_body ? m_ui->tableview : nullptr; }
SearchBar *ShowStudentViewController::searchbar() const { return m_body ? m_ui->searchbar : nullptr; }

// Turns a position into a value, or into "no choice" when it lies outside the list. With three
// values, 2 gives the last one, while -1 and 3 give nullopt. An empty text in the list still
// counts as a choice, which is why the result is optional rather than a plain string.
std::optional<QString> ShowStudentViewController::chosen(const QStringList &list, qint64 index)
{
    if (index < 0 || index >= list.size())
        return std::nullopt;
    return list.at(index);
}

void ShowStudentViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    setStyleSheet(QStringLiteral("ShowStudentViewController { background: rgb(240,240,240); }"));
    addTitleBarWithBackBtn(QString(), true);
    const int W = int(DeviceMetrics::screenSize().width());
    m_body = new QWidget(this);
    m_ui->setupUi(m_body);
    m_body->setGeometry(bodyFrame());
    m_body->show();

    TableView *table = m_ui->tableview;
    table->setDelegate(this);
    table->setDataSource(this);
    table->setBounces(false);
    setExtraCellLineHidden(table);

    SearchBar *bar = m_ui->searchbar;
    bar->setShowsCancelButton(false);
    bar->setPlaceholder(QStringLiteral("请输入关键字"));
    connect(bar, &SearchBar::textDidChange, this, &ShowStudentViewController::searchTextChanged);

    // The title bar gets an empty title above, and this button takes the heading's place. It is a
    // child of titlebar(), so the bar has to be added first.
    m_btGrade = new QPushButton(QStringLiteral("2014级"), titlebar());
    m_btGrade->setObjectName(QStringLiteral("btGrade"));
    m_btGrade->setGeometry(W / 2 - 25, 28, 60, 30);
    m_btGrade->setFlat(true);
    m_btGrade->setCursor(Qt::PointingHandCursor);
    m_btGrade->setStyleSheet(
        QStringLiteral("QPushButton { border: none; background: transparent; color: white; font-size: 15px; }"));
    connect(m_btGrade, &QPushButton::clicked, this, [this] { ClickGradeBtn(); });
    m_btGrade->show();
    connect(m_ui->btProf, &QPushButton::clicked, this, [this] { btClickProf(); });
    connect(m_ui->btClass, &QPushButton::clicked, this, [this] { btClickClass(); });
    for (QPushButton *button : {m_ui->btProf, m_ui->btClass})
        button->setCursor(Qt::PointingHandCursor);

    // The lists are first read with no filter given. Majors are read again under the chosen grade
    // in btClickProf, and classes under grade and major in btClickClass, just before their pickers
    // open.
    m_arrlistnj = GetsearchList(ContactDao::StudentFacet::Grade);
    m_arrlistprof = GetsearchList(ContactDao::StudentFacet::Major);
    m_arrlistclass = GetsearchList(ContactDao::StudentFacet::Class);
    m_curIndexnj = m_curIndexprof = m_curIndexclass = -1;
    m_oldselectnj.clear();
    m_oldselectprof.clear();

    m_route = new PlainLabel(m_ui->labelroute);
    m_route->setObjectName(QStringLiteral("route"));
    m_route->setGeometry(0, 2, 300, 13);
    m_route->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_route->setStyleSheet(QStringLiteral("color: gray; font-size: 12px; background: transparent;"));
    // Its parent is already shown: a child added now stays hidden until shown.
    m_route->show();
    ShowSearchRoute();

    QWidget *place = m_ui->selectedmeberlist;
    place->setVisible(isPickMode());
    // Pick mode reserves 50 at the bottom for the strip of selected people. The value has to be
    // set before placeBody() reads it.
    m_tbviewBtmConstraint = isPickMode() ? kStripHeight : 0;
    placeBody();
    m_members.addStrip(place, 0, this);
    // A selection handed in beforehand is kept with the people already in it; a new one is made
    // only when there is none.
    if (isPickMode() && !m_members.selection())
        m_members.setSelection(MemberSelection::make());
}

// Stacks search bar, table and strip, taking the route label's position from the layout. With a
// body 600 high and the label at y 90 with height 17, the table starts at 109; in pick mode it is
// 600 - 109 - 50 = 441 high and ends at 550, where the strip begins. The qMax keeps a very short
// body from giving a negative height.
void ShowStudentViewController::placeBody()
{
    const int W = m_body->width();
    const int bodyHeight = m_body->height();
    m_ui->searchbar->setGeometry(0, 0, W, SearchBar::kHeight);
    const int tableTop = m_ui->labelroute->y() + m_ui->labelroute->height() + 2;
    m_ui->tableview->setGeometry(0, tableTop, W, qMax(0, bodyHeight - tableTop - m_tbviewBtmConstraint));
    m_ui->selectedmeberlist->setGeometry(0, bodyHeight - kStripHeight, W, kStripHeight);
}

// Refreshing on each appearance picks up changes made on other screens, in the stored contacts as
// well as in the shared selection. It also replaces search results with the filtered list.
void ShowStudentViewController::viewWillAppear(bool animated)
{
    BaseViewController::viewWillAppear(animated);
    refreshView();
}

QStringList ShowStudentViewController::GetsearchList(
    ContactDao::StudentFacet facet, const ContactDao::StudentFilter &filter) const
{
    return ContactDao::facetValuesUnder(m_sref_id, facet, filter);
}

// Redraws the screen from the three positions. With grades "2013级" and "2014级", grade position 1
// and the others at -1, the filter holds just "2014级", the other two buttons show their own
// titles, and the route reads "我辅导的学生>2014级".
void ShowStudentViewController::refreshView()
{
    // The setters and viewWillAppear may call this before the widgets exist.
    if (!m_body)
        return;
    const std::optional<QString> grade = chosen(m_arrlistnj, m_curIndexnj);
    const std::optional<QString> major = chosen(m_arrlistprof, m_curIndexprof);
    const std::optional<QString> klass = chosen(m_arrlistclass, m_curIndexclass);
    if (grade)
        m_btGrade->setText(*grade);
    // A choice cleared by a new grade or major shows the button's own title again.
    m_ui->btProf->setText(major.value_or(kMajorTitle));
    m_ui->btClass->setText(klass.value_or(kClassTitle));

    m_orgContactList = ContactDao::liveMembersOf(m_sref_id, {grade, major, klass});
    m_ui->tableview->reloadData();
    ShowSearchRoute();

    m_members.showSelection();
}

void ShowStudentViewController::ShowSearchRoute()
{
    if (!m_route)
        return;
    QString text = QStringLiteral("我辅导的学生");
    // The order is fixed as grade, major, class, and a level without a choice is skipped, so a
    // major chosen without a grade follows the heading directly.
    for (const auto &value : {chosen(m_arrlistnj, m_curIndexnj), chosen(m_arrlistprof, m_curIndexprof),
                              chosen(m_arrlistclass, m_curIndexclass)})
        if (value)
            text += QStringLiteral(">%1").arg(*value);
    m_route->setText(text);
}

void ShowStudentViewController::setCurIndexnj(qint64 index)
{
    // The value is taken before the position changes, and values are compared rather than
    // positions. Moving from "2013级" to "2014级" clears major and class; picking "2013级" again
    // keeps both.
    const std::optional<QString> before = chosen(m_arrlistnj, m_curIndexnj);
    m_curIndexnj = index;
    if (chosen(m_arrlistnj, m_curIndexnj) != before) {
        // The majors and classes chosen belong to the other grade.
        m_curIndexprof = -1;
        m_curIndexclass = -1;
    }
    refreshView();
}

void ShowStudentViewController::setCurIndexprof(qint64 index)
{
    // The same comparison one level down: a different major clears the class, while the grade
    // above it stays.
    const std::optional<QString> before = chosen(m_arrlistprof, m_curIndexprof);
    m_curIndexprof = index;
    if (chosen(m_arrlistprof, m_curIndexprof) != before)
        m_curIndexclass = -1;
    refreshView();
}

void ShowStudentViewController::setCurIndexclass(qint64 index)
{
    // Nothing depends on the class, so no other choice is cleared.
    m_curIndexclass = index;
    refreshView();
}

// The picker is filled before it is pushed because it reads its key while loading. The position it
// returns counts in the values passed here, so the matching member list must not be reread while
// the picker is open.
void ShowStudentViewController::openPicker(const QString &key, qint64 index, const QStringList &values)
{
    auto *picker = new ShowSearchViewController;
    picker->setSearchkey(key);
    picker->setCurIndex(index);
    picker->setArrsearchlist(values);
    Routes::push(picker);
}

void ShowStudentViewController::ClickGradeBtn()
{
    openPicker(kGrade, m_curIndexnj, m_arrlistnj);
}

void ShowStudentViewController::btClickProf()
{
    const std::optional<QString> grade = chosen(m_arrlistnj, m_curIndexnj);
    // The list is read again under the grade; the chosen major keeps its place only
    // when it is still the same value there.
    const std::optional<QString> major = chosen(m_arrlistprof, m_curIndexprof);
    // The old value had to be read first, since its position means nothing in the new list. If B
    // was at 1 in A, B, C and the grade leaves B, C, the position becomes 0; if it leaves A, C,
    // indexOf gives -1 and no major is chosen.
    m_arrlistprof = GetsearchList(ContactDao::StudentFacet::Major, {grade, {}, {}});
    m_curIndexprof = major ? m_arrlistprof.indexOf(*major) : -1;
    if (grade && *grade != m_oldselectnj)
        m_oldselectnj = *grade;
    openPicker(kMajor, m_curIndexprof, m_arrlistprof);
}

void ShowStudentViewController::btClickClass()
{
    const std::optional<QString> major = chosen(m_arrlistprof, m_curIndexprof);
    // Classes are offered under a major, so without one the user gets a notice and neither the
    // list nor the position is touched.
    if (!major) {
        ProgressHUD::hideHUDForView(this, true);
        showAlertHUD(QStringLiteral("请先选择专业"));
        return;
    }
    // Read before the list is replaced, for the same reason as the major in btClickProf. The grade
    // is optional here: without it the filter carries the major alone.
    const std::optional<QString> klass = chosen(m_arrlistclass, m_curIndexclass);
    m_arrlistclass = GetsearchList(ContactDao::StudentFacet::Class, {chosen(m_arrlistnj, m_curIndexnj), major, {}});
    m_curIndexclass = klass ? m_arrlistclass.indexOf(*klass) : -1;
    if (*major != m_oldselectprof)
        m_oldselectprof = *major;
    openPicker(kClass, m_curIndexclass, m_arrlistclass);
}

// Replaces the rows alone. The chosen positions, button titles and route line stay as they are,
// and refreshView() later rebuilds the filtered list from those positions.
void ShowStudentViewController::searchTextChanged(const QString &text)
{
    // The search runs over the whole list; the filters come back with the next refresh.
    m_orgContactList = ContactDao::searcherNodeContact(m_sref_id, text);
    if (TableView *table = tableview())
        table->reloadData();
}

// Centres the notice 150 below the top of the class button, or at half the screen's height before
// the body exists. The button lies inside the body, so its position is mapped to this screen
// first: a top edge at 120 puts the notice at y 270.
void ShowStudentViewController::showAlertHUD(const QString &text)
{
    NoticeOverlay::Options options;
    options.imageName = QStringLiteral("icon_warning");
    options.duration = 1.0;
    options.fadeSeconds = 0.5;
    qreal y = height() / 2.0;
    if (QPushButton *button = btClass())
        y = button->mapTo(this, QPoint(0, 0)).y() + 150;
    NoticeOverlay::show(this, text, QPointF(width() / 2.0, y), options);
}

void ShowStudentViewController::extendCellTouched(UnitCell *cell)
{
    // The selection knows people by ID, so a strip cell with no contact or an empty ID has nothing
    // to untick.
    if (!cell || !cell->contact() || MemberSelection::idOf(*cell->contact()).isEmpty())
        return;
    // The list's ticks are redrawn only when untick() reports true, which keeps the rows in step
    // with the strip.
    if (m_members.untick(cell))
        m_members.redrawTicks(tableview());
}

void ShowStudentViewController::unitDoneTouched(QAbstractButton *)
{
    // The selection is passed on without a check here, so an empty one reaches PickerCompletion
    // too.
    PickerCompletion::unitDoneTouched(this, m_createType, m_members.selection());
}

// ---- the list ----------------------------------------------------------------------

int ShowStudentViewController::numberOfRowsInSection(TableView *, int)
{
    return int(m_orgContactList.size());
}

qreal ShowStudentViewController::heightForRowAtIndexPath(TableView *, const IndexPath &)
{
    return kRowHeight;
}

qreal ShowStudentViewController::heightForHeaderInSection(TableView *, int)
{
    return kHeaderHeight;
}

qreal ShowStudentViewController::heightForFooterInSection(TableView *, int)
{
    return kFooterHeight;
}

TableViewCell *ShowStudentViewController::cellForRowAtIndexPath(TableView *table, const IndexPath &indexPath)
{
    // value() gives a default contact for a row outside the list instead of asserting.
    const Contact person = m_orgContactList.value(indexPath.row);
    if (isPickMode()) {
        return m_members.personCell(table, person);
    }
    // The cast gives null both when no cell is waiting for reuse and when the waiting one is of
    // another type; either way a new cell is made. The font is set at that moment only, since a
    // reused cell keeps it.
    auto *cell = qobject_cast<ShowStudentTableViewCell *>(table->dequeueReusableCellWithIdentifier(kShowCellId));
    if (!cell) {
        cell = new ShowStudentTableViewCell;
        QFont font = cell->username()->font();
        font.setPixelSize(13);
        font.setBold(true);
        cell->username()->setFont(font);
    }
    // Name and picture are set for reused cells as well, because those still carry the person they
    // showed before.
    cell->username()->setText(person.mNAME().value_or(QString()));
    // Head paths follow the one address rule, as in the other lists of people.
    ImageLoader::sharedManager().setImageWithURL(
        cell->userimage(), FileAddress::absoluteUrl(person.mHEAD_IMG().value_or(QString())),
        QStringLiteral("empty_photo"));
    return cell;
}

void ShowStudentViewController::didSelectRowAtIndexPath(TableView *table, const IndexPath &indexPath)
{
    // Runs before the range check, so the row loses its highlight even when the tap leads nowhere.
    // The fade is used outside pick mode only.
    table->deselectRowAtIndexPath(indexPath, !isPickMode());
    if (indexPath.row < 0 || indexPath.row >= m_orgContactList.size())
        return;
    // This reference points into m_orgContactList and is valid only until a refresh or a search
    // replaces that list.
    const Contact &person = m_orgContactList.at(indexPath.row);
    if (!isPickMode()) {
        Routes::push(Routes::chat(ChatTarget::person(person)));
        return;
    }
    // In pick mode the screen stays open, so several people can be ticked or unticked one after
    // another.
    m_members.toggle(person, table);
}
