/*
 * Loads news or reports into one table and keeps the segmented control's underline in step with
 * the chosen kind. A segment choice goes through select, which sets m_flag and calls reloadDate;
 * the footer calls reloadDate directly. Cached and fresh replies both pass through articlesOf and
 * show, which filters, stores, reloads and signals in that order. m_flag decides the request, the
 * row height and the cell class alike, so it has to match the articles in m_dateList.
 */
#include "public/ArticleFeed.h"

#include "data/DataEngine.h"
#include "platform/Animations.h"
#include "platform/ChoiceDialog.h"
#include "platform/ColorExtension.h"
#include "platform/DeviceMetrics.h"
#include "platform/LoadMoreFooter.h"
#include "platform/TableView.h"
#include "public/BillboardTableViewCell.h"
#include "public/ReportTableCell.h"
#include "widgets/screen/ScreenRequest.h"
#include "widgets/controls/UTSegmentedControl.h"

#include <QPropertyAnimation>

namespace {
constexpr int kUnderlineHeight = 4;
constexpr int kUnderlineMs = 300;
const QString kNews = QStringLiteral("queryNews");
const QString kReports = QStringLiteral("queryReports");

// A child added to a parent that is already visible stays hidden until it is shown, hence the
// explicit show.
QWidget *line(QWidget *parent, const QRect &frame, const QColor &colour)
{
    auto *view = new QWidget(parent);
    view->setAttribute(Qt::WA_StyledBackground, true);
    view->setStyleSheet(QStringLiteral("background: %1;").arg(colour.name()));
    view->setGeometry(frame);
    view->show();
    return view;
}
} // namespace

ArticleFeed::ArticleFeed(QWidget *screen, TableView *table)
    : QObject(screen)
    , m_screen(screen)
    , m_table(table)
{
}

// The table may have been destroyed first and the footer with it; the QPointer is then null and
// the delete does nothing.
ArticleFeed::~ArticleFeed()
{
    // The footer lives in the table's content; it goes with the screen's feed.
    delete m_refreshFooter.data();
}

// Data that is not a map, or has no "articles", gives an empty list. From a map, a string and
// another map, the two maps remain in their order.
QVariantList ArticleFeed::articlesOf(const QVariant &data)
{
    QVariantList articles;
    for (const QVariant &article : data.toMap().value(QStringLiteral("articles")).toList()) {
        // An entry that is not an article is left out on its own.
        if (article.typeId() == QMetaType::QVariantMap)
            articles.append(article);
    }
    return articles;
}

void ArticleFeed::reloadDate()
{
    // The kind is fixed at sending time, because m_flag may have changed by the time the reply
    // arrives.
    const bool news = m_flag;
    const QVariantMap params{{QStringLiteral("pageSize"), QString::number(m_pageSize)}};
    const QVariant cached = ScreenRequest(this, news ? kNews : kReports, params)
        .busy(m_screen)
        .cached()
        .done([this, news](const QVariant &data) {
            // Counted before the kind is compared, so a reply that is then dropped still raises
            // the number: the first load sends "1", and after its success the next one sends "2".
            ++m_pageSize;
            if (m_refreshFooter)
                m_refreshFooter->endRefreshing();
            // A page of the kind no longer chosen would fill the other kind's cells.
            if (news != m_flag)
                return;
            show(articlesOf(data));
        })
        .fail([this](const ScreenRequest::Reply &reply) {
            auto *alert = new AlertView(QStringLiteral("提示"), reply.desc.value_or(QString()), QStringLiteral("确定"), {});
            alert->show(m_screen);
        })
        .send();
    // An invalid value means nothing was cached, and the present list stays until the reply comes.
    if (cached.isValid())
        show(articlesOf(cached));
}

// Takes the list by value, so the filter can remove entries without touching the caller's data.
// The signal comes last, when listeners can already read the new rows.
void ArticleFeed::show(QVariantList articles)
{
    if (m_filter)
        m_filter(articles);
    m_dateList = articles;
    if (m_table)
        m_table->reloadData();
    emit listChanged();
}

void ArticleFeed::createTab(QWidget *header, int lineY, UTSegmentedControlDelegate *delegate)
{
    const int W = int(DeviceMetrics::screenSize().width());
    const QColor grey = ColorExtension::colorWithHex(0xdcdcdc);
    line(header, QRect(0, lineY, W, 1), grey);
    m_segmentedControl = new UTSegmentedControl(lineY + 1, {QStringLiteral("新闻资讯"), QStringLiteral("学术报告")},
                                                delegate, header);
    m_segmentedControl->show();
    // With lineY 100 the control starts at 101 and ends at 145; the underline covers the last 4
    // pixels from 141, and the lower line lies at 145.
    const int controlBottom = lineY + 1 + kSegmentHeight;
    m_moveLine = line(header, QRect(0, controlBottom - kUnderlineHeight, W / 2, kUnderlineHeight),
                      ColorExtension::colorWithHex(0xec6d00));
    m_moveLine->setObjectName(QStringLiteral("view_moveLine"));
    m_moveLine->raise();
    line(header, QRect(0, controlBottom, W, 1), grey);
}

void ArticleFeed::setRefreshFoot()
{
    // One footer per feed: a second call leaves the existing one in place.
    if (!m_table || m_refreshFooter)
        return;
    m_refreshFooter = new LoadMoreFooter(m_table);
    QPointer<ArticleFeed> self(this);
    m_refreshFooter->setAction([self] {
        if (self)
            self->reloadDate();
    });
}

void ArticleFeed::select(int index)
{
    startLineMove(index);
    // Has to precede reloadDate, which reads the flag to pick the request. Index 0 means news,
    // every other index reports.
    m_flag = index == 0;
    reloadDate();
}

void ArticleFeed::startLineMove(int index)
{
    if (!m_moveLine)
        return;
    QRect target = m_moveLine->geometry();
    target.moveLeft(index == 0 ? 0 : int(DeviceMetrics::screenSize().width() / 2));
    const int ms = Animations::duration(kUnderlineMs);
    if (ms <= 0) {
        m_moveLine->setGeometry(target);
        return;
    }
    // No start value is set, so the move begins wherever the underline stands now. On a screen 320
    // wide, index 1 takes it to x = 160.
    auto *move = new QPropertyAnimation(m_moveLine, "geometry", this);
    move->setDuration(ms);
    move->setEndValue(target);
    move->start(QAbstractAnimation::DeleteWhenStopped);
}

// Each kind has its own reuse identifier, so a recycled cell fits its cast; an empty queue gives
// null and a new cell is made. A row outside the list yields an empty article.
TableViewCell *ArticleFeed::cellForRow(TableView *table, int row) const
{
    const QVariantMap article = articleAt(row);
    if (m_flag) {
        auto *cell = qobject_cast<BillboardTableViewCell *>(
            table->dequeueReusableCellWithIdentifier(QStringLiteral("BillboardTableViewCell")));
        if (!cell)
            cell = new BillboardTableViewCell;
        cell->setArticle(article);
        return cell;
    }
    auto *cell = qobject_cast<ReportTableCell *>(table->dequeueReusableCellWithIdentifier(QStringLiteral("ReportTableCell")));
    if (!cell)
        cell = new ReportTableCell;
    cell->setArticle(article);
    return cell;
}
