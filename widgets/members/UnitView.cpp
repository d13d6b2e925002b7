/*
 * Shows a horizontal strip of cells for picked contacts, followed by optional add and delete
 * cells, with an optional done button at the right. A click goes from UnitCell::touched to
 * unitCellTouched, which tells the delegate first and then removes the cell unless its tag
 * protects it. Cells sit in slots one pitch apart, so adding and removing shift the neighbours by
 * whole pitches and refit the content width. m_unitList leaves out the add and delete cells; they
 * are counted in m_extendButton, which the content width also needs.
 */
#include "widgets/members/UnitView.h"

#include "data/FileAddress.h"
#include "platform/ImageLoader.h"
#include "platform/ImageNamed.h"
#include "platform/ImageView.h"
#include "platform/PlainLabel.h"
#include "platform/ScrollView.h"
#include "platform/ViewTags.h"

#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

#include <algorithm>

namespace {
constexpr int kHeadSize = 30;
constexpr qreal kExtensionCorner = 4;
// A removal with at most this many member cells after the removed one, in a strip of
// more than kFarEndMembers, takes the far-end path (the cells before it move).
constexpr int kFarEndTail = 4;
constexpr int kFarEndMembers = 5;
// With this many members or fewer the strip shows its start after a removal.
constexpr int kShowStartMembers = 4;
}

// ---- UnitCell -------------------------------------------------------------------

UnitCell::UnitCell(const QRect &frame, const QString &icon, const QString &name, QWidget *parent)
    : QAbstractButton(parent)
    , m_icon(icon)
    , m_name(name)
{
    setGeometry(frame);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    connect(this, &QAbstractButton::clicked, this, [this] { touched(); });
}

UnitCell::UnitCell(const QRect &frame, const Contact &contact, QWidget *parent)
    : QAbstractButton(parent)
    , m_contact(contact)
    , m_name(contact.mNAME().value_or(QString()))
{
    setGeometry(frame);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    m_head = new ImageView(this);
    m_head->setGeometry(5, 0, kHeadSize, kHeadSize);
    m_head->setContentMode(ImageView::ScaleAspectFill);
    m_head->setCornerRadius(kHeadSize / 2.0);
    // The image and the name let the mouse through, so a press on either reaches the button and
    // counts as a click on the cell.
    m_head->setAttribute(Qt::WA_TransparentForMouseEvents);
    ImageLoader::sharedManager().setImageWithURL(
        m_head, FileAddress::absoluteUrl(contact.mHEAD_IMG().value_or(QString())), QStringLiteral("empty_photo"));
    m_nameLabel = new PlainLabel(m_name, this);
    m_nameLabel->setGeometry(5, kHeadSize, kHeadSize, 10);
    m_nameLabel->setAlignment(Qt::AlignCenter);
    m_nameLabel->setStyleSheet(QStringLiteral("color: grey; font-size: 10px; background: transparent;"));
    // Three characters fit: a longer name (a unit's, say) ends with "…" instead of
    // losing characters at both ends.
    PlainText::elideTail(m_nameLabel);
    m_nameLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(this, &QAbstractButton::clicked, this, [this] { touched(); });
}

void UnitCell::touched()
{
    // ClearCell takes the delegate away, so a removed cell still awaiting deletion reports nothing
    // more.
    if (m_delegate)
        m_delegate->unitCellTouched(this);
}

void UnitCell::paintEvent(QPaintEvent *)
{
    if (m_contact)
        return; // the head image and the name are child views
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), kExtensionCorner, kExtensionCorner);
    // The clip rounds the corners of both the picture and the shade drawn over it while the button
    // is down.
    painter.setClipPath(clip);
    const QImage picture = ImageNamed::image(m_icon, size());
    if (!picture.isNull())
        painter.drawImage(QRectF(rect()), picture);
    if (isDown())
        painter.fillRect(rect(), QColor(0, 0, 0, 40));
}

// ---- UnitView -------------------------------------------------------------------

UnitView::UnitView(const QRect &frame, Buttons buttons, QWidget *parent)
    : QWidget(parent)
    , m_buttons(buttons)
{
    setGeometry(frame);
    // White whatever the screen's style sheet gives the views around it.
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("UnitView { background: white; }"));
    m_extendButton = 0;
    setProperty();
    m_isDeletable = true;
}

void UnitView::setProperty()
{
    // A second build replaces what the first one made.
    delete m_scrollView.data();
    delete m_doneButton.data();
    for (const QPointer<QWidget> &line : std::as_const(m_chrome))
        delete line.data();
    m_chrome.clear();
    m_unitList.clear();
    m_extendButton = 0;
    m_hasDelete = false;
    m_frontMove = false;
    m_moveCount = 0;

    const int W = width();
    const int H = height();
    if (isDoneButton()) {
        m_doneButton = new QPushButton(QStringLiteral("完成"), this);
        m_doneButton->setObjectName(QStringLiteral("unitDoneButton"));
        m_doneButton->setGeometry(W - kDoneWidth, 0, kDoneWidth, H);
        m_doneButton->setCursor(Qt::PointingHandCursor);
        m_doneButton->setStyleSheet(QStringLiteral(
            "QPushButton { background: rgba(255,135,30,0.5); color: white; border: none; font-size: 15px; }"));
        ViewTags::setTag(m_doneButton, kDoneButtonTag);
        connect(m_doneButton, &QPushButton::clicked, this, [this] { unitDoneTouched(m_doneButton); });
        m_doneButton->show();
    }
    for (const int y : {0, H - 1}) {
        auto *line = new QWidget(this);
        line->setGeometry(0, y, W, 1);
        line->setStyleSheet(QStringLiteral("background: rgb(220,220,220);"));
        line->setAttribute(Qt::WA_TransparentForMouseEvents);
        line->show();
        m_chrome.append(line);
    }

    m_scrollView = new ScrollView(this);
    // The width is cut to whole slots of the room beside the done button, so a gap narrower than
    // one pitch can remain at the right.
    m_scrollView->setGeometry(0, (H - kCellSize) / 2, wholeSlotsWidth(isDoneButton() ? W - kDoneWidth : W), kCellSize);
    m_scrollView->setScrollEnabled(true);
    // It comes to rest on whole slots only, so the cells in sight are whole.
    m_scrollView->setRestingStep(kPitch);
    m_scrollView->setShowsHorizontalScrollIndicator(true);
    m_scrollView->setShowsVerticalScrollIndicator(false);
    m_scrollView->setContentSize(contentSizeForUIScrollView(0));
    m_scrollView->show();
    // The scroll view was created after the border lines and would cover them wherever they
    // overlap, so both are brought to the front again.
    for (QWidget *line : {m_chrome.first().data(), m_chrome.last().data()})
        line->raise();

    // There are no members yet, so each extension cell is placed at slot 0. When both are wanted,
    // the delete cell takes slot 0 and pushes the add cell to slot 1.
    if (isAddButton()) {
        addNewUnit(QStringLiteral("addmore"), QString(), kAddCellTag);
        ++m_extendButton;
    }
    if (isDelButton()) {
        addNewUnit(QStringLiteral("del"), QString(), kDelCellTag);
        ++m_extendButton;
    }
    // Each addNewUnit above fitted the width before its own cell was counted in m_extendButton, so
    // it is fitted once more with the final count.
    scrollViewAbleScroll();
}

// Both addNewUnit overloads come through here, and this is where a cell gets the strip as its
// delegate; without it a click would go unreported.
void UnitView::placeCell(UnitCell *cell, int slot)
{
    cell->setGeometry(kFirstX + kPitch * slot, 0, kCellSize, kCellSize);
    cell->setDelegate(this);
}

// Null is accepted because a strip may have no add or delete cell.
void UnitView::shift(QWidget *cell, int dx)
{
    if (cell)
        cell->move(cell->x() + dx, cell->y());
}

void UnitView::addNewUnit(const Contact &contact)
{
    auto *cell = new UnitCell(QRect(0, 0, kCellSize, kCellSize), contact, m_scrollView->contentView());
    // The slot is the member count before the append: with three members in slots 0 to 2, the new
    // one takes slot 3, which the first extension cell then leaves by moving one pitch right.
    placeCell(cell, int(m_unitList.size()));
    // This tag makes unitCellTouched leave the cell in place; ClearCell itself does not look at
    // it, so removeUnit and removeAll still take it out.
    if (!m_isDeletable)
        ViewTags::setTag(cell, kFixedCellTag);
    m_unitList.append(cell);
    cell->show();
    // Has to follow the append, because the content width is worked out from the size of
    // m_unitList.
    scrollViewAbleScroll();
    shift(m_addUnit, kPitch);
    shift(m_delUnit, kPitch);
}

UnitCell *UnitView::addNewUnit(const QString &icon, const QString &name, int tag)
{
    auto *cell = new UnitCell(QRect(0, 0, kCellSize, kCellSize), icon, name, m_scrollView->contentView());
    placeCell(cell, int(m_unitList.size()));
    ViewTags::setTag(cell, tag);
    if (tag == kAddCellTag)
        m_addUnit = cell;
    else if (tag == kDelCellTag)
        m_delUnit = cell;
    else
        m_unitList.append(cell);
    cell->show();
    scrollViewAbleScroll();
    // The extension cells already there make room for the new cell; the build adds
    // the add cell before the delete cell, so the add cell ends last.
    if (m_addUnit && m_addUnit != cell)
        shift(m_addUnit, kPitch);
    if (m_delUnit && m_delUnit != cell)
        shift(m_delUnit, kPitch);
    return cell;
}

void UnitView::removeUnit(const Contact &contact)
{
    const std::optional<QString> id = contact.mID();
    for (UnitCell *cell : std::as_const(m_unitList)) {
        if (cell->contact() && cell->contact()->mID() == id) {
            // The call changes the list this loop is walking, so the method returns at once and
            // removes one cell at most.
            ClearCell(cell);
            return;
        }
    }
}

void UnitView::removeAll()
{
    // The list holds no cell tagged as add or delete, which ClearCell would refuse, so each pass
    // shortens it and the loop ends.
    while (!m_unitList.isEmpty())
        ClearCell(m_unitList.last());
}

void UnitView::ClearCell(UnitCell *cell)
{
    if (!cell)
        return;
    const int tag = ViewTags::tag(cell);
    if (tag == kAddCellTag || tag == kDelCellTag)
        return;
    const int i = int(m_unitList.indexOf(cell));
    if (i < 0)
        return; // already removed (a delegate may remove the touched cell itself)
    m_hasDelete = true;
    const int n = int(m_unitList.size());
    // Both paths end in the same layout. With seven members and slot 3 removed, three cells
    // follow, so the cells in slots 0 to 2 move right to 1 to 3; isNeedResetFrame then moves all
    // six left, giving 0 to 2 and 3 to 5. With slot 1 removed, five follow, so those move left
    // instead.
    m_frontMove = n > kFarEndMembers && n - 1 - i <= kFarEndTail;
    if (m_frontMove) {
        for (int k = 0; k < i; ++k)
            shift(m_unitList.at(k), kPitch);
        ++m_moveCount;
    } else {
        for (int k = i + 1; k < n; ++k)
            shift(m_unitList.at(k), -kPitch);
        shift(m_addUnit, -kPitch);
        shift(m_delUnit, -kPitch);
    }
    m_unitList.removeAt(i);
    // The touch that removes the cell may still be running in it.
    cell->hide();
    cell->setDelegate(nullptr);
    cell->deleteLater();
    if (m_frontMove)
        isNeedResetFrame();
    // The content ends at the last cell again, whichever way the cells closed up.
    fitContent();
    if (m_unitList.size() <= kShowStartMembers)
        m_scrollView->setContentOffset(QPointF(0, 0), true);
}

void UnitView::isNeedResetFrame()
{
    // The members move back by the number of right shifts counted, while the extension cells,
    // which took no part in those shifts, close up by one pitch.
    for (UnitCell *cell : std::as_const(m_unitList))
        shift(cell, -m_moveCount * kPitch);
    shift(m_addUnit, -kPitch);
    shift(m_delUnit, -kPitch);
    m_frontMove = false;
    m_moveCount = 0;
    if (m_hasDelete) {
        fitContent();
        m_hasDelete = false;
    }
}

void UnitView::unitCellTouched(UnitCell *cell)
{
    // The delegate may destroy the cell while handling the touch, so it is used again only if the
    // guard still holds it. A cell merely removed and awaiting deletion is caught in ClearCell,
    // which no longer finds it in the list.
    const QPointer<UnitCell> guard(cell);
    if (m_delegate)
        m_delegate->extendCellTouched(cell);
    if (!guard)
        return;
    const int tag = ViewTags::tag(cell);
    if (tag != kAddCellTag && tag != kDelCellTag && tag != kFixedCellTag)
        ClearCell(cell);
}

void UnitView::unitDoneTouched(QAbstractButton *button)
{
    if (m_delegate)
        m_delegate->unitDoneTouched(button);
}

int UnitView::wholeSlotsWidth(int room)
{
    // Integer division drops a partial slot: a room of three and a half pitches gives three, and a
    // room under one pitch still gives one.
    return kPitch * std::max(1, room / kPitch);
}

QSizeF UnitView::contentSizeForUIScrollView(qint32 n) const
{
    // The content is never narrower than the view, so a few cells in a wide strip leave nothing to
    // scroll.
    const qreal own = m_scrollView ? m_scrollView->width() : 0;
    return QSizeF(qMax(qreal(n) * kPitch, own), kCellSize);
}

void UnitView::fitContent()
{
    m_scrollView->setContentSize(contentSizeForUIScrollView(qint32(m_unitList.size() + m_extendButton)));
}

void UnitView::scrollViewAbleScroll()
{
    fitContent();
    // Shows the right end: the last slots of the content, which ends on a whole slot.
    const qreal right = m_scrollView->contentSize().width();
    const qreal visibleWidth = m_scrollView->width();
    QPointF offset = m_scrollView->contentOffset();
    // Moves only when the content's end lies past the right edge or its last cell starts left of
    // the view. In a view four pitches wide at offset 0, a fifth cell puts the end at five
    // pitches, so the offset becomes one pitch.
    if (right > offset.x() + visibleWidth || right - kCellSize < offset.x())
        offset.setX(right - visibleWidth);
    offset.setX(qMax<qreal>(0, offset.x()));
    if (offset != m_scrollView->contentOffset())
        m_scrollView->setContentOffset(offset, true);
}

void UnitView::showEnd()
{
    // The size comes first because the furthest offset depends on it. Unlike scrollViewAbleScroll,
    // this jumps to the end without animation, wherever the strip stood.
    fitContent();
    m_scrollView->setContentOffset(QPointF(m_scrollView->maximumContentOffset().x(), 0), false);
}
