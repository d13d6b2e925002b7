/*
 * Shows rows grouped in sections while holding cells just for the rows in sight. A reload or
 * relayout runs computeLayout, which asks for counts and heights and stores the top of every row,
 * then layoutVisible, which turns the scroll offset into row ranges and fills them with cells.
 * Scrolling runs layoutVisible alone, over the stored tops. Cells that leave go through recycle
 * into m_reuse, where dequeueReusableCellWithIdentifier finds them again. Taps and swipes find
 * their row from the same tops. Selection is kept by index in m_selected, so it outlasts the cell
 * that shows it.
 */
#include "platform/TableView.h"

#include "platform/Gestures.h"
#include "platform/ImageView.h"
#include "platform/PlainLabel.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <utility>

// ---- TableViewCell -------------------------------------------------------

TableViewCell::TableViewCell(const QString &reuseIdentifier, QWidget *parent)
    : QWidget(parent)
    , m_reuseIdentifier(reuseIdentifier)
{
}

void TableViewCell::setSelected(bool selected, bool animated)
{
    Q_UNUSED(animated)
    m_selected = selected;
    update();
}

QLabel *TableViewCell::textLabel()
{
    // The label is made on the first call and returned as it is afterwards, so a cell carries just
    // the parts its rows ask for. Each new part changes the room left for the others, hence the
    // layout at once.
    if (!m_text) {
        m_text = new PlainLabel(this);
        QFont f = m_text->font();
        f.setPixelSize(17);
        m_text->setFont(f);
        m_text->show();
        layoutDefaultParts();
    }
    return m_text;
}

QLabel *TableViewCell::detailTextLabel()
{
    if (!m_detail) {
        m_detail = new PlainLabel(this);
        QFont f = m_detail->font();
        f.setPixelSize(12);
        m_detail->setFont(f);
        m_detail->setStyleSheet(QStringLiteral("color: #8E8E93;"));
        m_detail->show();
        layoutDefaultParts();
    }
    return m_detail;
}

ImageView *TableViewCell::imageView()
{
    if (!m_image) {
        m_image = new ImageView(this);
        m_image->setContentMode(ImageView::ScaleAspectFit);
        m_image->show();
        // A picture set or taken away later (a reused cell, a row of another kind) moves
        // the text beside it or back to the edge: the two never overlap.
        connect(m_image, &ImageView::imageChanged, this, &TableViewCell::layoutDefaultParts);
        layoutDefaultParts();
    }
    return m_image;
}

void TableViewCell::setCellStyle(CellStyle style)
{
    m_style = style;
    layoutDefaultParts();
}

// Places the parts from left to right with 15 points at each edge. In a cell of 320 x 44 with a
// picture, side is 32, so the text starts at x = 62 and w is 243. An image view without a picture
// takes no room, and the text then starts at 15.
void TableViewCell::layoutDefaultParts()
{
    int x = 15;
    const int h = height();
    if (m_image && !m_image->image().isNull()) {
        const int side = std::max(0, h - 12);
        m_image->setGeometry(x, (h - side) / 2, side, side);
        x += side + 15;
    }
    const int w = std::max(0, width() - x - 15);
    if (m_text && m_detail && m_style == StyleRightDetail) {
        // The detail gets nine twentieths of the width and the text the rest, less a gap of 8: of
        // 243 points, 109 go to the detail and 126 to the text.
        const int detailWidth = w * 9 / 20;
        m_text->setGeometry(x, 0, std::max(0, w - detailWidth - 8), h);
        m_detail->setGeometry(x + w - detailWidth, 0, detailWidth, h);
        m_detail->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    } else if (m_text && m_detail) {
        m_text->setGeometry(x, h / 2 - 22, w, 22);
        m_detail->setGeometry(x, h / 2, w, 18);
    } else if (m_text) {
        m_text->setGeometry(x, 0, w, h);
    }
}

void TableViewCell::setSeparator(bool visible, const QColor &color, int inset)
{
    m_separator = visible;
    m_separatorColor = color;
    m_separatorInset = inset;
    update();
}

void TableViewCell::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The selected state is kept even with SelectionNone; that style just leaves the background as
    // it is.
    painter.fillRect(rect(), m_selected && m_selectionStyle != SelectionNone ? QColor(217, 217, 217) : m_background);
    if (m_separator)
        painter.fillRect(QRect(m_separatorInset, height() - 1, width() - m_separatorInset, 1), m_separatorColor);
    if (m_accessory == AccessoryDisclosureIndicator) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(199, 199, 204), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        const QPointF tip(width() - 16, height() / 2.0);
        painter.drawPolyline(QPolygonF({tip + QPointF(-5, -6), tip, tip + QPointF(-5, 6)}));
    }
}

void TableViewCell::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutDefaultParts();
}

// ---- TableIndexBar -------------------------------------------------------

// The section index along a table's right edge: the titles stacked in the middle; a
// press or a drag over them scrolls the table to the title's section.
class TableIndexBar : public QWidget
{
public:
    static constexpr int kWidth = 16;
    static constexpr int kTitleHeight = 14;

    explicit TableIndexBar(TableView *table)
        : QWidget(table)
        , m_table(table)
    {
        hide();
    }

    QStringList titles() const { return m_titles; }
    void setTitles(const QStringList &titles)
    {
        m_titles = titles;
        setVisible(!titles.isEmpty());
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        QFont f = font();
        f.setPixelSize(11);
        f.setBold(true);
        p.setFont(f);
        p.setPen(QColor(255, 135, 30));
        const int top = firstTop();
        for (int i = 0; i < m_titles.size(); ++i)
            p.drawText(QRect(0, top + i * kTitleHeight, width(), kTitleHeight), Qt::AlignCenter, m_titles.at(i));
    }
    void mousePressEvent(QMouseEvent *event) override { pick(event->position().y()); }
    void mouseMoveEvent(QMouseEvent *event) override { pick(event->position().y()); }

private:
    // Centres the stack of titles. When the titles are taller than the bar the result is held at
    // 0, so the stack starts at the top edge and its end is cut off.
    int firstTop() const { return qMax(0, (height() - int(m_titles.size()) * kTitleHeight) / 2); }
    void pick(qreal y)
    {
        if (m_titles.isEmpty())
            return;
        // In a bar 200 high, five titles start at 65, so y = 100 gives 35 / 14 and picks title 2.
        // A drag above or below the stack is clamped to the first or last title. The title's index
        // is used directly as the section number, so the titles must follow the order of the
        // sections.
        const int index = std::clamp(int((y - firstTop()) / kTitleHeight), 0, int(m_titles.size()) - 1);
        m_table->scrollToSection(index, false);
    }

    TableView *m_table;
    QStringList m_titles;
};

// ---- TableView -----------------------------------------------------------

TableView::TableView(QWidget *parent)
    : ScrollView(parent)
    , m_tap(new TapGestureRecognizer(this))
    , m_swipeLeft(new SwipeGestureRecognizer(this, SwipeGestureRecognizer::Left))
    , m_swipeRight(new SwipeGestureRecognizer(this, SwipeGestureRecognizer::Right))
    , m_indexBar(new TableIndexBar(this))
{
    connect(m_swipeLeft, &GestureRecognizer::recognized, this, [this]() {
        // The location is taken in contentView coordinates because the row tops are measured
        // there; a swipe over a header, a footer or the space below the rows finds no row and does
        // nothing.
        if (const auto index = indexPathForRowAtPoint(m_swipeLeft->locationInView(contentView())))
            showDeleteConfirmationForRowAtIndexPath(*index);
    });
    connect(m_swipeRight, &GestureRecognizer::recognized, this, &TableView::hideDeleteConfirmation);
    // A touch on the index scrolls; it does not pick the row beneath.
    m_tap->setShouldReceiveTouch([this](QWidget *touched) {
        return !(touched == m_indexBar || m_indexBar->isAncestorOf(touched));
    });
    // A plain widget subclass paints a style sheet background only with this attribute;
    // setBackgroundColor depends on it.
    setAttribute(Qt::WA_StyledBackground, true);
    setAlwaysBounceVertical(true);
    // A scroll leaves counts and heights alone, so the stored tops still hold and just the cells
    // in sight need to change.
    connect(this, &ScrollView::didScroll, this, &TableView::layoutVisible);
    connect(m_tap, &GestureRecognizer::recognized, this, [this]() {
        const QPointF point = m_tap->locationInView(contentView());
        // While a delete button shows, a tap anywhere else only puts it away.
        if (m_deleteButton) {
            const QWidget *hit = contentView()->childAt(point.toPoint());
            if (hit != m_deleteButton && !m_deleteButton->isAncestorOf(hit))
                hideDeleteConfirmation();
            return;
        }
        if (!m_allowsSelection)
            return;
        // A tap on a button inside a row belongs to the button, not to the row.
        for (QWidget *w = contentView()->childAt(point.toPoint()); w && w != contentView(); w = w->parentWidget()) {
            if (qobject_cast<QAbstractButton *>(w))
                return;
        }
        if (const auto index = indexPathForRowAtPoint(point))
            tapRowAtIndexPath(*index);
    });
}

TableView::~TableView() = default;

void TableView::setBackgroundColor(const QColor &color)
{
    // The type selector keeps the colour from spreading to the labels and other widgets inside the
    // table, as a bare property would. HexArgb carries the alpha, so a translucent colour stays
    // translucent.
    setStyleSheet(QStringLiteral("TableView { background: %1; }").arg(color.name(QColor::HexArgb)));
}

void TableView::setTableHeaderView(QWidget *view)
{
    // The view being replaced is deleted here. Passing the present view again is allowed and lays
    // the table out anew, which is how a changed header height takes effect. Null removes the
    // header.
    if (m_tableHeader && m_tableHeader != view)
        m_tableHeader->deleteLater();
    m_tableHeader = view;
    if (view) {
        view->setParent(contentView());
        view->show();
    }
    relayout();
}

void TableView::setTableFooterView(QWidget *view)
{
    if (m_tableFooter && m_tableFooter != view)
        m_tableFooter->deleteLater();
    m_tableFooter = view;
    if (view) {
        view->setParent(contentView());
        view->show();
    }
    relayout();
}

int TableView::numberOfRowsInSection(int section) const
{
    if (section < 0 || section >= m_sections.size())
        return 0;
    // rowTops holds one entry more than there are rows, the last being the bottom of the last row,
    // so an empty section has one entry and answers 0.
    return m_sections[section].rowTops.size() - 1;
}

void TableView::reloadData()
{
    reload(false);
}

void TableView::reloadDataAtEnd()
{
    reload(true);
}

void TableView::reload(bool atEnd)
{
    hideDeleteConfirmation();
    // m_visible is emptied before the cells are recycled, so layoutVisible finds none to keep and
    // asks the data source for every row in sight. The cells are parked still shown, ready to be
    // taken again without a hide and a show.
    const auto visible = m_visible;
    m_visible.clear();
    for (TableViewCell *cell : visible)
        recycle(cell, false);
    for (auto &view : m_headerViews) {
        if (view)
            view->deleteLater();
    }
    for (auto &view : m_footerViews) {
        if (view)
            view->deleteLater();
    }
    // These maps also remember sections that have no view; clearing them makes sectionView ask
    // again for titles and views after the data changed.
    m_headerViews.clear();
    m_footerViews.clear();
    m_selected.reset();
    m_indexBar->setTitles(m_dataSource ? m_dataSource->sectionIndexTitlesForTableView(this) : QStringList());
    computeLayout();
    if (atEnd && m_contentHeight > height()) {
        // Moved before any row is laid out: the scroll itself lays out nothing.
        const bool inLayout = std::exchange(m_inLayout, true);
        setContentOffset(QPointF(contentOffset().x(), m_contentHeight - height()));
        m_inLayout = inLayout;
    }
    layoutVisible();
    // layoutVisible hides the parked cells itself, but it returns early without a data source;
    // this call then takes the old rows off the screen.
    hideParked();
}

QStringList TableView::sectionIndexTitles() const
{
    return m_indexBar->titles();
}

void TableView::scrollToSection(int section, bool animated)
{
    if (section < 0 || section >= m_sections.size())
        return;
    // A section near the end may have too little below it to reach the top of the view; the clamp
    // then stops at the end of the content.
    const qreal y = std::clamp<qreal>(m_sections[section].top, 0, maximumContentOffset().y());
    setContentOffset(QPointF(contentOffset().x(), y), animated);
}

void TableView::relayout()
{
    computeLayout();
    layoutVisible();
}

// Rebuilds the vertical positions of everything, asking for the height of each row, in sight or
// not. With a header of 20, three rows of 44 and a footer of 10, a section at 0 gets rowTops 20,
// 64, 108, 152 and the next section starts at 162. It must run before anything reads m_sections
// after a change in the data, since the lookups trust these numbers.
void TableView::computeLayout()
{
    m_sections.clear();
    qreal y = m_tableHeader ? m_tableHeader->height() : 0;
    const int sections = m_dataSource ? std::max(0, m_dataSource->numberOfSectionsInTableView(this)) : 0;
    m_sections.reserve(sections);
    for (int s = 0; s < sections; ++s) {
        Section section;
        section.top = y;
        qreal hh = m_delegate ? m_delegate->heightForHeaderInSection(this, s) : -1;
        // A negative height means the delegate leaves the choice to the table's own default. Zero
        // is a real answer: no room is taken and layoutVisible asks for no view.
        if (hh < 0)
            hh = m_headerHeight;
        qreal fh = m_delegate ? m_delegate->heightForFooterInSection(this, s) : -1;
        if (fh < 0)
            fh = m_footerHeight;
        section.headerHeight = hh;
        section.footerHeight = fh;
        y += hh;
        const int rows = std::max(0, m_dataSource->numberOfRowsInSection(this, s));
        section.rowTops.reserve(rows + 1);
        for (int r = 0; r < rows; ++r) {
            section.rowTops.append(y);
            qreal h = m_delegate ? m_delegate->heightForRowAtIndexPath(this, {s, r}) : -1;
            y += h < 0 ? m_rowHeight : h;
        }
        // The closing entry gives the last row its height by the same subtraction as the others,
        // and marks where the footer begins.
        section.rowTops.append(y);
        y += fh;
        m_sections.append(section);
    }
    if (m_tableFooter) {
        m_tableFooter->setGeometry(0, int(y), width(), m_tableFooter->height());
        y += m_tableFooter->height();
    }
    if (m_tableHeader)
        m_tableHeader->setGeometry(0, 0, width(), m_tableHeader->height());
    m_contentHeight = y;
    setContentSize(QSizeF(width(), y));
}

QRectF TableView::rectForRowAtIndexPath(const IndexPath &index) const
{
    if (index.section < 0 || index.section >= m_sections.size() || index.row < 0
        || index.row >= numberOfRowsInSection(index.section))
        return {};
    const auto &tops = m_sections[index.section].rowTops;
    return QRectF(0, tops[index.row], width(), tops[index.row + 1] - tops[index.row]);
}

std::optional<IndexPath> TableView::indexPathForRowAtPoint(const QPointF &p) const
{
    for (int s = 0; s < m_sections.size(); ++s) {
        const auto &tops = m_sections[s].rowTops;
        if (tops.size() < 2 || p.y() < tops.first() || p.y() >= tops.last())
            continue;
        // upper_bound finds the first top beyond the point, and the row is the one before it. With
        // tops 20, 64, 108, a point at 64 finds 108 at index 2 and answers row 1, so a shared edge
        // belongs to the lower row. A row of height zero is passed over.
        const auto it = std::upper_bound(tops.begin(), tops.end(), p.y());
        return IndexPath{s, int(it - tops.begin()) - 1};
    }
    return std::nullopt;
}

TableViewCell *TableView::cellForRowAtIndexPath(const IndexPath &index) const
{
    return m_visible.value(index, nullptr);
}

QList<TableViewCell *> TableView::visibleCells() const
{
    return m_visible.values();
}

std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell *cell) const
{
    for (auto it = m_visible.constBegin(); it != m_visible.constEnd(); ++it) {
        if (it.value() == cell)
            return it.key();
    }
    return std::nullopt;
}

TableViewCell *TableView::dequeueReusableCellWithIdentifier(const QString &identifier)
{
    auto it = m_reuse.find(identifier);
    if (it == m_reuse.end() || it->isEmpty())
        return nullptr;
    // The cell taken is the one recycled last, and it may still be on screen from its former row.
    // It is deselected before prepareForReuse; layoutVisible sets the selection again for its new
    // row.
    TableViewCell *cell = it->takeLast();
    cell->setSelected(false);
    cell->prepareForReuse();
    return cell;
}

void TableView::recycle(TableViewCell *cell, bool hideNow)
{
    if (!cell)
        return;
    // The delete button is a child of the cell, so without this it would turn up again on
    // whichever row takes the cell next.
    if (m_deleteButton && cell->isAncestorOf(m_deleteButton))
        hideDeleteConfirmation();
    // A cell without an identifier cannot be asked for again, so it is deleted instead of pooled.
    if (cell->reuseIdentifier().isEmpty()) {
        cell->hide();
        cell->deleteLater();
        return;
    }
    if (hideNow)
        cell->hide();
    else
        m_parked.append(cell);
    // A parked cell is in the pool as well, so it can be dequeued at once; hideParked later tells
    // from the pool whether that happened.
    m_reuse[cell->reuseIdentifier()].append(cell);
}

void TableView::hideParked()
{
    const auto parked = std::exchange(m_parked, {});
    for (const QPointer<TableViewCell> &cell : parked) {
        if (!cell)
            continue;
        const auto pool = m_reuse.constFind(cell->reuseIdentifier());
        // A cell no longer in its pool was taken for a new row and must stay shown; hiding it
        // would blank that row.
        if (pool != m_reuse.constEnd() && pool->contains(cell.data()))
            cell->hide();
    }
}

// Answers the rows of a section that touch the span from top to bottom, the second number being
// one past the last. With tops 0, 44, 88, 132 and a span of 50 to 100 it gives {1, 3}, rows 1 and
// 2. When just the footer is in sight both numbers are equal and no row is meant. The section must
// exist; callers check that.
std::pair<int, int> TableView::rowsInSight(int section, qreal top, qreal bottom) const
{
    const Section &s = m_sections[section];
    const auto &tops = s.rowTops;
    if (tops.size() < 2 || tops.last() + s.footerHeight < top || s.top > bottom)
        return {0, 0};
    const int first = std::max(int(std::upper_bound(tops.begin(), tops.end(), top) - tops.begin()) - 1, 0);
    int end = first;
    while (end < tops.size() - 1 && tops[end] < bottom)
        ++end;
    return {first, end};
}

QWidget *TableView::sectionView(int section, bool header)
{
    auto &views = header ? m_headerViews : m_footerViews;
    if (views.contains(section))
        return views.value(section);
    QWidget *view = nullptr;
    if (m_delegate)
        view = header ? m_delegate->viewForHeaderInSection(this, section) : m_delegate->viewForFooterInSection(this, section);
    if (!view && header && m_dataSource) {
        const QString title = m_dataSource->titleForHeaderInSection(this, section);
        if (!title.isEmpty()) {
            auto *label = new PlainLabel(QStringLiteral("  ") + title);
            label->setStyleSheet(QStringLiteral("background: #F7F7F7; color: #6D6D72; font-size: 13px;"));
            view = label;
        }
    }
    // Null is stored too, so a section without a view is asked about once and not on every scroll.
    views.insert(section, view);
    if (view)
        view->setParent(contentView());
    return view;
}

void TableView::layoutVisible()
{
    // The callbacks and geometry changes below can lead to another scroll, which would call this
    // again while m_visible is half rebuilt. The flag turns such calls away.
    if (m_inLayout || !m_dataSource)
        return;
    m_inLayout = true;
    const qreal top = contentOffset().y();
    const qreal bottom = top + height();
    // The rows that left the view go back to the pool first, still shown, so that the
    // rows coming into view take shown cells: each show of a hidden cell posts an update
    // for the cell and every child of it, and those pile up while the list scrolls far
    // within one turn of the event loop. What the pool still holds is hidden at the end.
    for (auto it = m_visible.begin(); it != m_visible.end();) {
        const int section = it.key().section;
        // After a relayout the table may have fewer sections than the cells in m_visible remember.
        // Such a cell gets an empty range and is recycled, and rowsInSight is not called with a
        // section that is gone.
        const auto [first, end] = section >= 0 && section < m_sections.size()
                                      ? rowsInSight(section, top, bottom)
                                      : std::pair<int, int>{0, 0};
        if (it.key().row >= first && it.key().row < end) {
            ++it;
        } else {
            recycle(it.value(), false);
            it = m_visible.erase(it);
        }
    }
    QMap<IndexPath, TableViewCell *> keep;
    for (int s = 0; s < m_sections.size(); ++s) {
        const Section &section = m_sections[s];
        const auto &tops = section.rowTops;
        const qreal sectionEnd = tops.last() + section.footerHeight;
        if (sectionEnd < top || section.top > bottom)
            continue;
        if (section.headerHeight > 0) {
            if (QWidget *view = sectionView(s, true)) {
                view->setGeometry(0, int(section.top), width(), int(section.headerHeight));
                view->show();
            }
        }
        if (section.footerHeight > 0) {
            if (QWidget *view = sectionView(s, false)) {
                view->setGeometry(0, int(tops.last()), width(), int(section.footerHeight));
                view->show();
            }
        }
        const int rows = tops.size() - 1;
        const auto [first, end] = rowsInSight(s, top, bottom);
        for (int r = first; r < end; ++r) {
            const IndexPath index{s, r};
            // Taking the cell out of m_visible moves it to keep without asking the data source
            // again; a row that stays in sight keeps its widget and its contents.
            TableViewCell *cell = m_visible.take(index);
            if (!cell) {
                cell = m_dataSource->cellForRowAtIndexPath(this, index);
                if (!cell)
                    continue;
                // setParent hides a widget, so it is skipped for a cell already in place; a cell
                // from the pool can then stay shown throughout.
                if (cell->parentWidget() != contentView())
                    cell->setParent(contentView());
                cell->setSelected(m_selected && *m_selected == index);
            }
            const bool lastInSection = r == rows - 1;
            cell->setSeparator(m_separatorStyle == SeparatorSingleLine, m_separatorColor, lastInSection ? 0 : m_separatorInset);
            // The height is the difference of the two rounded-down tops, not the rounded height,
            // so neighbours meet exactly. Tops of 0, 44.5 and 89 give heights of 44 and 45,
            // without a gap or an overlap.
            cell->setGeometry(0, int(tops[r]), width(), int(tops[r + 1]) - int(tops[r]));
            cell->show();
            keep.insert(index, cell);
        }
    }
    for (TableViewCell *cell : std::as_const(m_visible))
        recycle(cell);
    m_visible = keep;
    hideParked();
    // A widget shown (a cell taken from the pool, a part of a cell its new row shows)
    // posted an update of itself; they are delivered now, before the next scroll adds more.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateLater);
    m_inLayout = false;
}

void TableView::selectRowAtIndexPath(const IndexPath &index, bool animated)
{
    if (m_selected)
        deselectRowAtIndexPath(*m_selected, animated);
    // The index is stored even when the row is out of sight; layoutVisible marks its cell when the
    // row scrolls in.
    m_selected = index;
    if (TableViewCell *cell = cellForRowAtIndexPath(index))
        cell->setSelected(true, animated);
}

void TableView::deselectRowAtIndexPath(const IndexPath &index, bool animated)
{
    if (TableViewCell *cell = cellForRowAtIndexPath(index))
        cell->setSelected(false, animated);
    if (m_selected && *m_selected == index)
        m_selected.reset();
}

void TableView::tapRowAtIndexPath(const IndexPath &index)
{
    // An index outside the table gives a null rectangle, so no selection is made and nobody is
    // told.
    if (rectForRowAtIndexPath(index).isNull())
        return;
    selectRowAtIndexPath(index, false);
    emit rowSelected(index);
    if (m_delegate)
        m_delegate->didSelectRowAtIndexPath(this, index);
}

void TableView::showDeleteConfirmationForRowAtIndexPath(const IndexPath &index)
{
    hideDeleteConfirmation();
    if (!m_dataSource || !m_dataSource->canEditRowAtIndexPath(this, index))
        return;
    // Just a row in sight has a cell to carry the button; for others the call ends with no button
    // shown.
    TableViewCell *cell = cellForRowAtIndexPath(index);
    if (!cell)
        return;
    const QString title = m_delegate ? m_delegate->titleForDeleteConfirmationButtonForRowAtIndexPath(this, index)
                                     : QStringLiteral("删除");
    auto *button = new QPushButton(title, cell);
    button->setObjectName(QStringLiteral("deleteConfirmationButton"));
    button->setFlat(true);
    button->setStyleSheet(QStringLiteral("QPushButton { background: rgb(255,59,48); color: white; border: none;"
                                         " font-size: 16px; }"));
    constexpr int kButtonWidth = 80; // the phone's delete button
    button->setGeometry(cell->width() - kButtonWidth, 0, kButtonWidth, cell->height());
    button->show();
    button->raise();
    m_deleteButton = button;
    m_deleteRow = index;
    connect(button, &QPushButton::clicked, this, [this, button]() {
        if (m_deleteButton != button || !m_deleteRow)
            return;
        // The row is copied first because hideDeleteConfirmation resets m_deleteRow, and the
        // button is put away before the data source changes the rows.
        const IndexPath row = *m_deleteRow;
        hideDeleteConfirmation();
        if (m_dataSource)
            m_dataSource->commitDeleteForRowAtIndexPath(this, row);
    });
}

void TableView::hideDeleteConfirmation()
{
    if (m_deleteButton) {
        m_deleteButton->hide();
        // This can run inside the button's own clicked signal, so the button is hidden now and
        // deleted once control is back in the event loop.
        m_deleteButton->deleteLater();
    }
    m_deleteButton = nullptr;
    m_deleteRow.reset();
}

// Removes nothing from the data: the data source must already have dropped the row, since the
// reload reads the counts afresh. The picture has to be grabbed before the reload, which gives the
// cell away to another row.
void TableView::deleteRowAtIndexPath(const IndexPath &index, bool fade)
{
    TableViewCell *cell = cellForRowAtIndexPath(index);
    if (fade && cell && parentWidget()) {
        // A picture of the row fades where the row was, while the rows below move up.
        auto *ghost = new QLabel(contentView());
        ghost->setPixmap(cell->grab());
        ghost->setGeometry(cell->geometry());
        auto *effect = new QGraphicsOpacityEffect(ghost);
        ghost->setGraphicsEffect(effect);
        auto *animation = new QPropertyAnimation(effect, "opacity", ghost);
        animation->setDuration(250); // the phone's fade
        animation->setStartValue(1.0);
        animation->setEndValue(0.0);
        // The effect and the animation are children of the picture label, so deleting it at the
        // end of the fade clears up all three.
        connect(animation, &QPropertyAnimation::finished, ghost, &QObject::deleteLater);
        ghost->show();
        ghost->raise();
        animation->start();
    }
    reloadData();
}

void TableView::scrollToRowAtIndexPath(const IndexPath &index, ScrollPosition position, bool animated)
{
    const QRectF row = rectForRowAtIndexPath(index);
    if (row.isNull())
        return;
    qreal y = row.top();
    if (position == PositionMiddle)
        y = row.center().y() - height() / 2.0;
    else if (position == PositionBottom)
        y = row.bottom() - height();
    else if (position == PositionNone) {
        if (row.top() >= contentOffset().y() && row.bottom() <= contentOffset().y() + height())
            return;
        // PositionNone moves as little as possible: a row above the view goes to its top edge, a
        // row below to its bottom edge. In a view 400 high at offset 100, a row from 480 to 524
        // gives y = 124.
        y = row.top() < contentOffset().y() ? row.top() : row.bottom() - height();
    }
    y = std::clamp<qreal>(y, 0, maximumContentOffset().y());
    setContentOffset(QPointF(0, y), animated);
}

void TableView::resizeEvent(QResizeEvent *event)
{
    ScrollView::resizeEvent(event);
    m_indexBar->setGeometry(width() - TableIndexBar::kWidth, 0, TableIndexBar::kWidth, height());
    // The bar lies over the content at the right edge and must stay on top to be seen and touched.
    m_indexBar->raise();
    // Cells, headers and footers take their width from the table, and a new height changes which
    // rows are in sight, so both steps run again.
    relayout();
}
