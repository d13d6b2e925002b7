#pragma once

#include "platform/ScrollView.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QStringList>
#include <QVector>
#include <QAbstractButton>

#include <optional>
#include <utility>

class QLabel;
class ImageView;
class TableIndexBar;
class TableView;
class SwipeGestureRecognizer;
class TapGestureRecognizer;

struct IndexPath
{
    int section = 0;
    int row = 0;
    bool operator==(const IndexPath &o) const { return section == o.section && row == o.row; }
    bool operator!=(const IndexPath &o) const { return !(*this == o); }
    bool operator<(const IndexPath &o) const { return section != o.section ? section < o.section : row < o.row; }
};

// A row of a table. Screens subclass it or use the default parts: textLabel,
// detailTextLabel and imageView, laid out as the phone's default cell.
class TableViewCell : public QWidget
{
    Q_OBJECT
public:
    enum SelectionStyle { SelectionNone, SelectionDefault };
    enum AccessoryType { AccessoryNone, AccessoryDisclosureIndicator };
    // Where the detail goes: under the text (subtitle), or on the same line at the
    // right edge, right-aligned (right detail).
    enum CellStyle { StyleSubtitle, StyleRightDetail };

    explicit TableViewCell(const QString &reuseIdentifier = QString(), QWidget *parent = nullptr);

    QString reuseIdentifier() const { return m_reuseIdentifier; }
    bool isSelected() const { return m_selected; }
    virtual void setSelected(bool selected, bool animated = false);
    SelectionStyle selectionStyle() const { return m_selectionStyle; }
    void setSelectionStyle(SelectionStyle style) { m_selectionStyle = style; }
    void setBackgroundColor(const QColor &color) { m_background = color; update(); }
    // The disclosure indicator is a grey chevron at the right edge.
    AccessoryType accessoryType() const { return m_accessory; }
    void setAccessoryType(AccessoryType type) { m_accessory = type; update(); }

    CellStyle cellStyle() const { return m_style; }
    void setCellStyle(CellStyle style);
    QLabel *textLabel();
    QLabel *detailTextLabel();
    ImageView *imageView();

    // Set by the table: a thin line along the bottom edge from `inset`.
    void setSeparator(bool visible, const QColor &color, int inset);
    // Called before a reused cell is handed out again.
    virtual void prepareForReuse() {}

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void layoutDefaultParts();

    QString m_reuseIdentifier;
    bool m_selected = false;
    SelectionStyle m_selectionStyle = SelectionDefault;
    AccessoryType m_accessory = AccessoryNone;
    CellStyle m_style = StyleSubtitle;
    QColor m_background = Qt::white;
    QLabel *m_text = nullptr;
    QLabel *m_detail = nullptr;
    ImageView *m_image = nullptr;
    bool m_separator = false;
    QColor m_separatorColor;
    int m_separatorInset = 15;
};

class TableViewDataSource
{
public:
    virtual ~TableViewDataSource() = default;
    virtual int numberOfSectionsInTableView(TableView *table) { Q_UNUSED(table) return 1; }
    virtual int numberOfRowsInSection(TableView *table, int section) = 0;
    virtual TableViewCell *cellForRowAtIndexPath(TableView *table, const IndexPath &indexPath) = 0;
    // A plain header text when the delegate gives no header view; empty for none.
    virtual QString titleForHeaderInSection(TableView *table, int section) { Q_UNUSED(table) Q_UNUSED(section) return {}; }
    // The titles of the index along the table's right edge (none: no index). A touch
    // on a title scrolls to the section of the same position.
    virtual QStringList sectionIndexTitlesForTableView(TableView *table) { Q_UNUSED(table) return {}; }
    // Rows that may be edited offer a delete button when swiped to the left.
    virtual bool canEditRowAtIndexPath(TableView *table, const IndexPath &indexPath) { Q_UNUSED(table) Q_UNUSED(indexPath) return false; }
    // The delete button of the row was pressed.
    virtual void commitDeleteForRowAtIndexPath(TableView *table, const IndexPath &indexPath) { Q_UNUSED(table) Q_UNUSED(indexPath) }
};

// Every operation is optional; a negative height means "use the table's default".
class TableViewDelegate
{
public:
    virtual ~TableViewDelegate() = default;
    virtual qreal heightForRowAtIndexPath(TableView *table, const IndexPath &indexPath) { Q_UNUSED(table) Q_UNUSED(indexPath) return -1; }
    virtual qreal heightForHeaderInSection(TableView *table, int section) { Q_UNUSED(table) Q_UNUSED(section) return -1; }
    virtual qreal heightForFooterInSection(TableView *table, int section) { Q_UNUSED(table) Q_UNUSED(section) return -1; }
    virtual QWidget *viewForHeaderInSection(TableView *table, int section) { Q_UNUSED(table) Q_UNUSED(section) return nullptr; }
    virtual QWidget *viewForFooterInSection(TableView *table, int section) { Q_UNUSED(table) Q_UNUSED(section) return nullptr; }
    virtual void didSelectRowAtIndexPath(TableView *table, const IndexPath &indexPath) { Q_UNUSED(table) Q_UNUSED(indexPath) }
    // The title of the delete button a swipe reveals.
    virtual QString titleForDeleteConfirmationButtonForRowAtIndexPath(TableView *table, const IndexPath &indexPath) { Q_UNUSED(table) Q_UNUSED(indexPath) return QStringLiteral("删除"); }
};

// A table in the phone's manner: sections of rows with header and footer heights and
// views, a table header and footer view, selection by tap, and cell reuse. Only the
// rows in sight exist as widgets (cells with a reuse identifier are kept and handed
// out again through dequeueReusableCellWithIdentifier), so long lists stay smooth.
class TableView : public ScrollView
{
    Q_OBJECT
public:
    enum ScrollPosition { PositionNone, PositionTop, PositionMiddle, PositionBottom };
    enum SeparatorStyle { SeparatorNone, SeparatorSingleLine };

    explicit TableView(QWidget *parent = nullptr);
    ~TableView() override;

    void setDataSource(TableViewDataSource *dataSource) { m_dataSource = dataSource; }
    void setDelegate(TableViewDelegate *delegate) { m_delegate = delegate; }
    TableViewDataSource *dataSource() const { return m_dataSource; }
    TableViewDelegate *delegate() const { return m_delegate; }

    qreal rowHeight() const { return m_rowHeight; }
    void setRowHeight(qreal height) { m_rowHeight = height; }
    qreal sectionHeaderHeight() const { return m_headerHeight; }
    void setSectionHeaderHeight(qreal height) { m_headerHeight = height; }
    qreal sectionFooterHeight() const { return m_footerHeight; }
    void setSectionFooterHeight(qreal height) { m_footerHeight = height; }
    void setSeparatorStyle(SeparatorStyle style) { m_separatorStyle = style; relayout(); }
    void setSeparatorColor(const QColor &color) { m_separatorColor = color; relayout(); }
    // Where a row's separator starts (15 points by default; 0 runs edge to edge).
    void setSeparatorInset(int inset) { m_separatorInset = inset; relayout(); }
    int separatorInset() const { return m_separatorInset; }
    void setAllowsSelection(bool allows) { m_allowsSelection = allows; }
    void setBackgroundColor(const QColor &color);

    // The table takes the widget; any earlier one is deleted. nullptr removes it.
    void setTableHeaderView(QWidget *view);
    void setTableFooterView(QWidget *view);
    QWidget *tableHeaderView() const { return m_tableHeader; }
    QWidget *tableFooterView() const { return m_tableFooter; }

    void reloadData();
    // The same, then shows the end of the content (a list that fits stays where it
    // is): only the rows at the end are laid out, not those at the old offset too.
    void reloadDataAtEnd();
    // The rows' heights changed (and nothing else): lays the rows out again, keeping
    // the cells in sight as they are.
    void reloadRowHeights() { relayout(); }
    TableViewCell *dequeueReusableCellWithIdentifier(const QString &identifier);

    int numberOfSections() const { return m_sections.size(); }
    int numberOfRowsInSection(int section) const;
    TableViewCell *cellForRowAtIndexPath(const IndexPath &indexPath) const;
    QList<TableViewCell *> visibleCells() const;
    std::optional<IndexPath> indexPathForCell(const TableViewCell *cell) const;
    std::optional<IndexPath> indexPathForRowAtPoint(const QPointF &contentPoint) const;
    QRectF rectForRowAtIndexPath(const IndexPath &indexPath) const;
    void scrollToRowAtIndexPath(const IndexPath &indexPath, ScrollPosition position, bool animated);
    // Brings the section's header to the top (as far as the content allows).
    void scrollToSection(int section, bool animated);
    // The index titles shown along the right edge, as of the last reload.
    QStringList sectionIndexTitles() const;

    // Selects as a tap does, without telling the delegate.
    void selectRowAtIndexPath(const IndexPath &indexPath, bool animated);
    void deselectRowAtIndexPath(const IndexPath &indexPath, bool animated);
    std::optional<IndexPath> indexPathForSelectedRow() const { return m_selected; }
    // A tap on the row: selection, then the delegate's didSelectRowAtIndexPath.
    void tapRowAtIndexPath(const IndexPath &indexPath);

    // Row deletion: a swipe to the left over a row that may be edited shows its delete
    // button at the row's right edge; a press on it asks the data source to delete the
    // row. Any other touch on the table, or a reload, puts the button away.
    void showDeleteConfirmationForRowAtIndexPath(const IndexPath &indexPath);
    void hideDeleteConfirmation();
    QAbstractButton *deleteConfirmationButton() const { return m_deleteButton; }
    std::optional<IndexPath> rowShowingDeleteConfirmation() const { return m_deleteRow; }
    // Takes the row out with a short fade; the caller has already removed it from its data.
    void deleteRowAtIndexPath(const IndexPath &indexPath, bool fade);

signals:
    void rowSelected(const IndexPath &indexPath);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Section
    {
        qreal top = 0;
        qreal headerHeight = 0;
        qreal footerHeight = 0;
        QVector<qreal> rowTops; // one more than the rows: the end of the last row
    };

    void relayout();
    void reload(bool atEnd);
    void computeLayout();
    void layoutVisible();
    // Puts a cell back in the pool; one not hidden now is hidden by hideParked unless a
    // row took it again meanwhile.
    void recycle(TableViewCell *cell, bool hideNow = true);
    void hideParked();
    // The rows [first, end) of a section that lie within [top, bottom).
    std::pair<int, int> rowsInSight(int section, qreal top, qreal bottom) const;
    QWidget *sectionView(int section, bool header);

    TableViewDataSource *m_dataSource = nullptr;
    TableViewDelegate *m_delegate = nullptr;
    qreal m_rowHeight = 44;
    qreal m_headerHeight = 0;
    qreal m_footerHeight = 0;
    SeparatorStyle m_separatorStyle = SeparatorSingleLine;
    QColor m_separatorColor = QColor(200, 199, 204);
    int m_separatorInset = 15;
    bool m_allowsSelection = true;
    QPointer<QWidget> m_tableHeader;
    QPointer<QWidget> m_tableFooter;
    QVector<Section> m_sections;
    qreal m_contentHeight = 0;
    QMap<IndexPath, TableViewCell *> m_visible;
    QHash<QString, QList<TableViewCell *>> m_reuse;
    QList<QPointer<TableViewCell>> m_parked;
    QHash<int, QPointer<QWidget>> m_headerViews;
    QHash<int, QPointer<QWidget>> m_footerViews;
    std::optional<IndexPath> m_selected;
    TapGestureRecognizer *m_tap;
    SwipeGestureRecognizer *m_swipeLeft;
    SwipeGestureRecognizer *m_swipeRight;
    QPointer<QAbstractButton> m_deleteButton;
    std::optional<IndexPath> m_deleteRow;
    TableIndexBar *m_indexBar = nullptr;
    bool m_inLayout = false;
};
