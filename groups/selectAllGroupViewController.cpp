/*
 * Loads groups from the server page by page, lists them under a fixed first row for choosing none,
 * and writes the choice into m_superGroup before going back. The first load, the footer and
 * scrolling go through footerRefresh, which does nothing while a page is on its way; search starts
 * over at page 1 and asks at once. Each search raises m_generation, by which replies to earlier
 * searches are told apart and dropped. The size of the last page decides, through m_moreMayCome,
 * whether scrolling asks for more.
 */
#include "groups/selectAllGroupViewController.h"

#include "platform/DeviceMetrics.h"
#include "platform/ImageNamed.h"
#include "platform/ImageView.h"
#include "platform/LoadMoreFooter.h"
#include "platform/ProgressHUD.h"
#include "platform/SearchBar.h"
#include "platform/UiLog.h"
#include "widgets/screen/ScreenRequest.h"

#include "ui_selectAllGroupViewBody.h"

#include <QLabel>

namespace {
const QString kCellId = QStringLiteral("Cell");
}

selectAllGroupViewController::selectAllGroupViewController(QWidget *parent)
    : BaseViewController(parent)
    , m_ui(std::make_unique<Ui::selectAllGroupViewBody>())
{
}

selectAllGroupViewController::~selectAllGroupViewController() = default;

TableView *selectAllGroupViewController::tabGroup() const { return m_body ? m_ui->tabGroup : nullptr; }
SearchBar *selectAllGroupViewController::searchGroup() const { return m_body ? m_ui->searchGroup : nullptr; }

void selectAllGroupViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    // The paging state is set before the table gets its data source, which counts m_allGroup, and
    // before footerRefresh below, which sends these values.
    m_groupType = QStringLiteral("2");
    m_pageNo = 1;
    m_pageSize = kPageSize;
    m_searchName.clear();
    m_allGroup.clear();
    setStyleSheet(QStringLiteral("selectAllGroupViewController { background: rgb(240,240,240); }"));
    addTitleBarWithBackBtn(QStringLiteral("选择上级群"), true);
    const int W = int(DeviceMetrics::screenSize().width());
    m_body = new QWidget(this);
    m_ui->setupUi(m_body);
    m_body->setGeometry(bodyFrame());
    m_ui->searchGroup->setGeometry(0, 0, W, SearchBar::kHeight);
    m_ui->tabGroup->setGeometry(0, SearchBar::kHeight, W, bodyFrame().height() - SearchBar::kHeight);
    m_body->show();

    SearchBar *bar = m_ui->searchGroup;
    bar->setShowsCancelButton(false);
    bar->setPlaceholder(QStringLiteral("搜索"));
    // The server is asked when the search key is pressed, not at each letter.
    connect(bar, &SearchBar::searchButtonClicked, this, [this] { search(m_ui->searchGroup->text()); });
    connect(bar, &SearchBar::textDidChange, this, [this](const QString &text) {
        // Clearing the bar brings back the first page of all groups.
        if (text.isEmpty())
            search(QString());
    });

    TableView *table = m_ui->tabGroup;
    table->setSeparatorStyle(TableView::SeparatorSingleLine);
    table->setDelegate(this);
    table->setDataSource(this);
    // The list follows the finger past its end, so that the pull-up footer below it can
    // be pulled into sight.
    table->setBounces(true);
    connect(table, &ScrollView::didScroll, this, &selectAllGroupViewController::askIfEndInSight);

    setupFooter();
    footerRefresh();
}

void selectAllGroupViewController::setupFooter()
{
    m_refreshFooterView = new LoadMoreFooter(m_ui->tabGroup);
    // The pull-up asks for a page even when m_moreMayCome is false; only scrolling is held back by
    // that flag.
    m_refreshFooterView->setAction([this] { footerRefresh(); });
}

void selectAllGroupViewController::footerRefresh()
{
    // A page on its way is not asked for again: it would come twice.
    if (isLoading())
        return;
    refreshTableView(m_searchName);
}

// Asks for the next page once the window reaches the end of the content. With content 800 high in
// a window of 500, an offset of 299 does nothing and an offset of 300 asks.
void selectAllGroupViewController::askIfEndInSight()
{
    TableView *table = tabGroup();
    if (!table || !m_moreMayCome || isLoading())
        return;
    const qreal end = table->contentSize().height();
    if (table->contentOffset().y() + table->height() < end)
        return;
    footerRefresh();
}

// Does not wait for a page still on its way, so a new search is not held up by an old one. The
// generation has to rise before refreshTableView, which captures it for the new request; raised
// afterwards, it would make the new reply look outdated.
void selectAllGroupViewController::search(const QString &name)
{
    m_allGroup.clear();
    m_pageNo = 1;
    m_moreMayCome = true;
    m_searchName = name;
    ++m_generation;
    // Reloaded at once, as the list has just been emptied; until the reply comes only the fixed
    // first row is left.
    if (TableView *table = tabGroup())
        table->reloadData();
    refreshTableView(name);
}

void selectAllGroupViewController::refreshTableView(const QString &name)
{
    const QVariantMap params{{QStringLiteral("groupType"), m_groupType},
                             {QStringLiteral("groupName"), name},
                             {QStringLiteral("pageNo"), QString::number(m_pageNo)},
                             {QStringLiteral("pageSize"), QString::number(m_pageSize)}};
    ProgressHUD::hideHUDForView(this, true);
    // Captured by value to be compared with the member later: if a search raises m_generation from
    // 3 to 4 while a page of 3 is on its way, 3 == 4 fails and that page is dropped.
    const int generation = m_generation;
    m_loadingGeneration = generation;
    ScreenRequest(this, QStringLiteral("searchGrp"), params)
        .busy(this)
        // A page of an earlier search is dropped.
        .wantedWhile([this, generation] { return generation == m_generation; })
        .replied([this](const ScreenRequest::Reply &reply) {
            // Cleared before success is tested, so that after a failure another request can be
            // made. Dropped replies do not get here and so cannot clear the mark of a newer
            // search.
            m_loadingGeneration = -1;
            if (m_refreshFooterView)
                m_refreshFooterView->endRefreshing();
            // A failure leaves m_pageNo and m_moreMayCome as they were, so the next scroll or pull
            // asks for the same page again.
            if (!reply.done()) {
                showAlertHUD(CommandRoad::failureText(QStringLiteral("获取群列表失败"), reply));
                return;
            }
            ++m_pageNo;
            // A reply without "grps" is read as an empty list, which adds no rows.
            const QVariantList grps = reply.data.toMap().value(QStringLiteral("grps")).toList();
            // Skipped entries still count in grps.size() below: with a page size of 20, a page of
            // 20 entries with one skipped adds 19 rows and is still taken for a full page. If the
            // last page is exactly full, one more request follows and brings an empty page.
            for (const QVariant &entry : grps) {
                if (entry.typeId() == QMetaType::QVariantMap)
                    m_allGroup.append(entry.toMap());
                else
                    qCDebug(lcUi) << "parent groups: an entry that is no record skipped";
            }
            // A page short of the size asked is the server's last.
            m_moreMayCome = grps.size() >= m_pageSize;
            if (TableView *table = tabGroup())
                table->reloadData();
            // A page that leaves the end of the list in sight (one that does not fill the
            // window, say) is followed by the next at once: nothing could scroll to it.
            QMetaObject::invokeMethod(this, &selectAllGroupViewController::askIfEndInSight, Qt::QueuedConnection);
        })
        .send();
}

int selectAllGroupViewController::numberOfRowsInSection(TableView *, int)
{
    // One more than the groups, for the fixed first row; with no groups loaded that row remains.
    return int(m_allGroup.size()) + 1;
}

TableViewCell *selectAllGroupViewController::cellForRowAtIndexPath(TableView *table, const IndexPath &indexPath)
{
    TableViewCell *cell = table->dequeueReusableCellWithIdentifier(kCellId);
    if (!cell)
        cell = new TableViewCell(kCellId);
    // Row 0 is the fixed row, so row n shows the group at n - 1. The image is set in both branches
    // because a reused cell may still carry the one from its former row.
    if (indexPath.row == 0) {
        cell->textLabel()->setText(QStringLiteral("暂时不选择挂靠的上级群"));
        cell->imageView()->setImage(QImage());
    } else {
        cell->textLabel()->setText(m_allGroup.value(indexPath.row - 1).value(QStringLiteral("groupName")).toString());
        cell->imageView()->setImage(ImageNamed::image(QStringLiteral("group")));
    }
    return cell;
}

qreal selectAllGroupViewController::heightForRowAtIndexPath(TableView *, const IndexPath &)
{
    return kRowHeight;
}

void selectAllGroupViewController::didSelectRowAtIndexPath(TableView *table, const IndexPath &indexPath)
{
    table->deselectRowAtIndexPath(indexPath, true);
    // A row equal to the size is valid because of the fixed row: three groups give rows 0 to 3.
    if (indexPath.row < 0 || indexPath.row > m_allGroup.size())
        return;
    // The map belongs to the choice handed back. The fixed row empties it, which stands for no
    // parent group; a group's fields are written over those of the same name, and other keys stay.
    if (m_superGroup) {
        if (indexPath.row == 0) {
            m_superGroup->clear();
        } else {
            const QVariantMap &record = m_allGroup.at(indexPath.row - 1);
            for (auto it = record.cbegin(); it != record.cend(); ++it)
                m_superGroup->insert(it.key(), it.value());
        }
    }
    // Called after the map is written, so that the choice is in place when this screen goes away.
    btnBack();
}
