/*
 * Lets the user choose one value from a list that the opener supplies. The opener sets the key,
 * the marked position and the values before the view loads, because the title is worked out from
 * the key once, in viewDidLoad. A tap moves the mark, pops this screen and calls the setter for
 * the key on the students screen below. Just the position travels back, so the opener has to keep
 * the same list, in the same order, while this screen is open.
 */
#include "contacts/ShowSearchViewController.h"

#include "contacts/ShowStudentViewController.h"
#include "platform/DeviceMetrics.h"
#include "platform/ImageNamed.h"
#include "platform/ImageView.h"
#include "platform/LayoutConstraint.h"
#include "platform/NavigationController.h"
#include "widgets/controls/PersonalCenterTableViewCell.h"

#include "ui_ShowSearchViewBody.h"

#include <QLabel>
#include <QPointer>

namespace {
constexpr qreal kThinHeight = 0.001;
}

ShowSearchViewController::ShowSearchViewController(QWidget *parent)
    : BaseViewController(parent)
    , m_ui(std::make_unique<Ui::ShowSearchViewBody>())
{
}

ShowSearchViewController::~ShowSearchViewController() = default;

// The layout's widgets exist only once setupUi has run in viewDidLoad; until then callers get
// null.
TableView *ShowSearchViewController::tableview() const { return m_body ? m_ui->tableview : nullptr; }

void ShowSearchViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    // A key other than these three leaves the title empty, and a tap then goes back without
    // reporting a position.
    QString title;
    if (m_searchkey == QLatin1String("NJ"))
        title = QStringLiteral("年级");
    else if (m_searchkey == QLatin1String("PROF_NAME"))
        title = QStringLiteral("专业");
    else if (m_searchkey == QLatin1String("CLASS_NAME"))
        title = QStringLiteral("班级");
    addTitleBarWithBackBtn(title, true);
    const int W = int(DeviceMetrics::screenSize().width());
    m_body = new QWidget(this);
    m_ui->setupUi(m_body);
    m_body->setGeometry(bodyFrame());
    m_ui->tableview->setGeometry(0, 0, W, m_body->height());
    m_body->show();
    TableView *table = m_ui->tableview;
    table->setDelegate(this);
    table->setDataSource(this);
    table->setBounces(false);
    setExtraCellLineHidden(table);
}

int ShowSearchViewController::numberOfRowsInSection(TableView *, int)
{
    return int(m_arrsearchlist.size());
}

TableViewCell *ShowSearchViewController::cellForRowAtIndexPath(TableView *, const IndexPath &indexPath)
{
    PersonalCenterTableViewCell *cell = PersonalCenterTableViewCell::fromLayout();
    QLabel *label = cell->titleLabel();
    QFont font = label->font();
    font.setPixelSize(13);
    font.setBold(true);
    label->setFont(font);
    // value() yields an empty text for a row outside the list, where at() would assert.
    label->setText(m_arrsearchlist.value(indexPath.row));
    cell->labelconstraint()->setConstant(30);
    // The mark is added here and not removed anywhere, which relies on fromLayout() giving a cell
    // that does not carry one yet.
    if (isMarked(indexPath.row)) {
        auto *mark = new ImageView(ImageNamed::image(QStringLiteral("单选选中.png")), cell);
        mark->setObjectName(QStringLiteral("mark"));
        mark->setContentMode(ImageView::ScaleAspectFit);
        mark->setGeometry(15, 22, 15, 12);
    }
    return cell;
}

qreal ShowSearchViewController::heightForRowAtIndexPath(TableView *, const IndexPath &)
{
    return kRowHeight;
}

qreal ShowSearchViewController::heightForHeaderInSection(TableView *, int)
{
    return kThinHeight;
}

qreal ShowSearchViewController::heightForFooterInSection(TableView *, int)
{
    return kThinHeight;
}

void ShowSearchViewController::didSelectRowAtIndexPath(TableView *table, const IndexPath &indexPath)
{
    if (indexPath.row < 0 || indexPath.row >= m_arrsearchlist.size())
        return;
    m_curIndex = indexPath.row;
    // Redraws the rows so that the mark moves to the tapped one before the screen leaves.
    table->reloadData();
    NavigationController *nav = navigationController();
    if (!nav)
        return;
    // Both values are copied before the pop, since this screen may not outlive it and its members
    // should not be read afterwards.
    const qint64 chosen = m_curIndex;
    const QString key = m_searchkey;
    nav->popViewControllerAnimated(true);
    // After the pop the top screen is the one returned to. If it is of another type the cast gives
    // null and the choice is dropped.
    auto *students = qobject_cast<ShowStudentViewController *>(nav->topViewController());
    if (!students)
        return;
    // With key "NJ" and the third row tapped, the students screen gets setCurIndexnj(2), which
    // also refreshes its list.
    if (key == QLatin1String("NJ"))
        students->setCurIndexnj(chosen);
    else if (key == QLatin1String("PROF_NAME"))
        students->setCurIndexprof(chosen);
    else if (key == QLatin1String("CLASS_NAME"))
        students->setCurIndexclass(chosen);
}
