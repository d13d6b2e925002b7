#pragma once

#include "data/store/Contact.h"
#include "platform/ScrollView.h"

#include <QAbstractButton>
#include <QFlags>
#include <QList>
#include <QPointer>
#include <QPushButton>
#include <QRect>
#include <QSizeF>
#include <QString>
#include <QWidget>

#include <optional>

class ImageView;
class QLabel;
class UnitCell;

// What a strip tells the screen that owns it. Both calls are optional.
class UnitViewDelegate
{
public:
    virtual ~UnitViewDelegate() = default;
    // A cell was touched: a member cell (which still holds its contact; the strip
    // removes it afterwards unless it is unremovable) or the add or delete cell.
    virtual void extendCellTouched(UnitCell *cell) { Q_UNUSED(cell) }
    // The strip's "完成" button was touched.
    virtual void unitDoneTouched(QAbstractButton *button) { Q_UNUSED(button) }
};

class UnitCellDelegate
{
public:
    virtual ~UnitCellDelegate() = default;
    virtual void unitCellTouched(UnitCell *cell) { Q_UNUSED(cell) }
};

// One cell of a member strip, 40 x 40: a member (a round head image over the name)
// or an extension cell (the add or delete picture).
class UnitCell : public QAbstractButton
{
    Q_OBJECT
public:
    // An extension cell showing the picture named `icon`, with rounded corners.
    UnitCell(const QRect &frame, const QString &icon, const QString &name, QWidget *parent = nullptr);
    // A member cell for the contact.
    UnitCell(const QRect &frame, const Contact &contact, QWidget *parent = nullptr);

    UnitCellDelegate *delegate() const { return m_delegate; }
    void setDelegate(UnitCellDelegate *delegate) { m_delegate = delegate; }
    // The person; none on extension cells.
    const std::optional<Contact> &contact() const { return m_contact; }
    QString icon() const { return m_icon; }
    QString name() const { return m_name; }
    ImageView *headImage() const { return m_head; }
    QLabel *nameLabel() const { return m_nameLabel; }

    // Tells the delegate that the cell was touched.
    void touched();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    UnitCellDelegate *m_delegate = nullptr;
    std::optional<Contact> m_contact;
    QString m_icon;
    QString m_name;
    ImageView *m_head = nullptr;
    QLabel *m_nameLabel = nullptr;
};

// The member strip: the people picked so far as a row of cells in a horizontal
// scrolling area, optionally followed by an add cell (and a delete cell) and closed
// on the right by a "完成" button. The strip only shows and reports: the owning
// screen keeps the selection, adds and removes cells as it changes, and hears of
// touches through UnitViewDelegate. A touch on a member cell removes that cell after
// the delegate has heard of it, unless the cell was added while isDeletable was off.
//
// Cell i sits at x = 8 + 48 i; from the left come the members in the order added,
// then the delete cell, then the add cell. The scrolling area is as wide as the whole
// slots its room holds (the rest stays blank before the done button) and comes to rest on
// whole slots only, and its content ends at the last cell: every cell in sight is whole,
// however many there are.
class UnitView : public QWidget, public UnitCellDelegate
{
    Q_OBJECT
public:
    enum Button {
        NoButton = 0,
        DoneButton = 1, // "完成" at the right end
        AddButton = 2,  // an add cell after the members
        DelButton = 4,  // a delete cell after the members
    };
    Q_DECLARE_FLAGS(Buttons, Button)

    static constexpr int kAddCellTag = 1021;
    static constexpr int kDelCellTag = 1022;
    static constexpr int kDoneButtonTag = 1023;
    static constexpr int kFixedCellTag = 1025; // a member cell a touch does not remove
    static constexpr int kCellSize = 40;
    static constexpr int kPitch = 48;
    static constexpr int kFirstX = 8;
    static constexpr int kDoneWidth = 50;
    // The strip's height in the screens of the member picking: the 40-high
    // scrolling area with a margin of 5 above and below.
    static constexpr int kStripHeight = 50;

    // Builds the strip with the buttons asked for; member cells added afterwards are
    // removable until setIsDeletable(false).
    explicit UnitView(const QRect &frame, Buttons buttons = NoButton, QWidget *parent = nullptr);

    using QWidget::setProperty;
    // Builds the strip from its buttons: a second build replaces the first one's
    // scrolling area and cells.
    void setProperty();

    // Appends a member cell for the contact (the owner checks its selection first).
    void addNewUnit(const Contact &contact);
    // Appends a cell showing the picture: the add cell for tag 1021, the delete cell
    // for 1022, a member cell (without contact) for any other tag.
    UnitCell *addNewUnit(const QString &icon, const QString &name, int tag);
    // Removes the first member cell of the contact's mID; nothing when none.
    void removeUnit(const Contact &contact);
    // Removes every member cell, the last first.
    void removeAll();
    // Removes one member cell and closes the gap.
    void ClearCell(UnitCell *cell);

    void unitCellTouched(UnitCell *cell) override;
    void unitDoneTouched(QAbstractButton *button);

    // The width of the scrolling area in `room` points: the whole slots (48 each) it holds.
    static int wholeSlotsWidth(int room);
    // The content size for n cells: n x 48 wide, which ends at the last cell's right
    // edge (8 + 48 (n - 1) + 40), never narrower than the area itself.
    QSizeF contentSizeForUIScrollView(qint32 n) const;
    // Recomputes the content width and shows the right end.
    void scrollViewAbleScroll();
    // Shows the right end at once (a scroll under way stops), as scrollViewAbleScroll
    // does in the end: a screen that fills the strip as it appears is drawn with its last
    // cells, the add cell among them, whole from its first paint.
    void showEnd();
    // Settles a removal near the far end.
    void isNeedResetFrame();

    bool isDoneButton() const { return m_buttons.testFlag(DoneButton); }
    bool isAddButton() const { return m_buttons.testFlag(AddButton); }
    bool isDelButton() const { return m_buttons.testFlag(DelButton); }
    bool isDeletable() const { return m_isDeletable; }
    void setIsDeletable(bool deletable) { m_isDeletable = deletable; }
    int extendButton() const { return m_extendButton; }
    QList<UnitCell *> unitList() const { return m_unitList; }
    UnitCell *addUnit() const { return m_addUnit; }
    UnitCell *delUnit() const { return m_delUnit; }
    QPushButton *doneButton() const { return m_doneButton; }
    ScrollView *scrollView() const { return m_scrollView; }
    bool hasDelete() const { return m_hasDelete; }
    bool frontMove() const { return m_frontMove; }
    int moveCount() const { return m_moveCount; }
    UnitViewDelegate *delegate() const { return m_delegate; }
    void setDelegate(UnitViewDelegate *delegate) { m_delegate = delegate; }

private:
    // Sizes the content to the cells there are: it ends at the last one, with no slot after it.
    void fitContent();
    void placeCell(UnitCell *cell, int slot);
    static void shift(QWidget *cell, int dx);

    Buttons m_buttons;
    bool m_isDeletable = false;
    int m_extendButton = 0;
    QList<UnitCell *> m_unitList;
    QPointer<UnitCell> m_addUnit;
    QPointer<UnitCell> m_delUnit;
    QPointer<QPushButton> m_doneButton;
    QPointer<ScrollView> m_scrollView;
    QList<QPointer<QWidget>> m_chrome; // the hairlines of the current build
    bool m_hasDelete = false;
    bool m_frontMove = false;
    int m_moveCount = 0;
    UnitViewDelegate *m_delegate = nullptr;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(UnitView::Buttons)
