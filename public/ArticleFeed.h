#pragma once

#include "platform/LoadMoreFooter.h"
#include "widgets/controls/UTSegmentedControl.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QVariantMap>

#include <functional>

class TableView;
class TableViewCell;
class QWidget;

// The campus news and academic reports of the home page and the tourist screen:
// one table switched between the two kinds by a segmented control, filled page
// after page with "queryNews" or "queryReports". The number sent as "pageSize"
// starts at 1 and rises with every successful load of either kind; each load
// replaces the whole list, first with the cached reply, then with the server's.
class ArticleFeed : public QObject
{
    Q_OBJECT
public:
    static constexpr qreal kNewsRowHeight = 90;
    static constexpr qreal kReportRowHeight = 100;
    static constexpr int kSegmentHeight = 44;

    // `screen` carries the loading overlay and the failure alert; `table` shows the list.
    ArticleFeed(QWidget *screen, TableView *table);
    ~ArticleFeed() override;

    const QVariantList &dateList() const { return m_dateList; }
    // True while news are chosen.
    bool flag() const { return m_flag; }
    int pageSize() const { return m_pageSize; }
    UTSegmentedControl *segmentedControl() const { return m_segmentedControl; }
    QWidget *moveLine() const { return m_moveLine; }
    LoadMoreFooter *refreshFooter() const { return m_refreshFooter; }

    // Sees the articles of each load before they are shown, and may take some (the
    // tourist screen's banner takes the first).
    void setArticlesFilter(std::function<void(QVariantList &articles)> filter) { m_filter = std::move(filter); }

    // Asks for the chosen kind, shows the cached page at once and the reply when it comes.
    void reloadDate();
    // The grey line at `lineY` of the header, the control under it with its orange
    // underline, and a thin line below the control.
    void createTab(QWidget *header, int lineY, UTSegmentedControlDelegate *delegate);
    // The pull-up footer of the table, which loads again.
    void setRefreshFoot();
    // A segment chosen: the underline moves, the kind changes and the list loads.
    void select(int index);
    void startLineMove(int index);

    int numberOfRows() const { return int(m_dateList.size()); }
    qreal rowHeight() const { return m_flag ? kNewsRowHeight : kReportRowHeight; }
    // A news or report row, by the kind now chosen, from the table's reuse queue.
    TableViewCell *cellForRow(TableView *table, int row) const;
    QVariantMap articleAt(int row) const { return m_dateList.value(row).toMap(); }

    // The articles of a reply's data: the elements of "articles" that are objects.
    static QVariantList articlesOf(const QVariant &data);

signals:
    // The shown list was replaced and the table reloaded.
    void listChanged();

private:
    void show(QVariantList articles);

    QPointer<QWidget> m_screen;
    QPointer<TableView> m_table;
    QVariantList m_dateList;
    bool m_flag = true;
    int m_pageSize = 1;
    QPointer<UTSegmentedControl> m_segmentedControl;
    QPointer<QWidget> m_moveLine;
    QPointer<LoadMoreFooter> m_refreshFooter;
    std::function<void(QVariantList &)> m_filter;
};
