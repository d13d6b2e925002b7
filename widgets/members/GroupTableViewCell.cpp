/*
 * Takes its starting measures from the designed layout, then recomputes the head image and title
 * by hand whenever the cell is resized or either margin constraint changes. Both triggers lead to
 * one method, so the order of setting margins and row height does not matter.
 */
#include "widgets/members/GroupTableViewCell.h"

#include "platform/ImageView.h"
#include "platform/LayoutConstraint.h"
#include "platform/PlainLabel.h"

#include "ui_GroupTableViewCell.h"

#include <QLabel>

GroupTableViewCell::GroupTableViewCell(QWidget *parent)
    : TableViewCell(QStringLiteral("GroupTableViewCell"), parent)
    , m_ui(std::make_unique<Ui::GroupTableViewCell>())
{
    m_ui->setupUi(this);
    PlainText::apply(m_ui->labTitle);
    m_ui->imgHead->setContentMode(ImageView::ScaleAspectFill);
    const QRect head = m_ui->imgHead->geometry();
    // Measured before anything moves, so the designed gap survives later changes of the picture's
    // side.
    m_titleGap = m_ui->labTitle->x() - (head.x() + head.width());
    m_imgTopConstraint = new LayoutConstraint(head.y(), this);
    m_imgBottomConstraint = new LayoutConstraint(height() - head.y() - head.height(), this);
    for (LayoutConstraint *c : {m_imgTopConstraint, m_imgBottomConstraint})
        connect(c, &LayoutConstraint::constantChanged, this, &GroupTableViewCell::relayout);
}

GroupTableViewCell::~GroupTableViewCell() = default;

ImageView *GroupTableViewCell::imgHead() const { return m_ui->imgHead; }
QLabel *GroupTableViewCell::labTitle() const { return m_ui->labTitle; }

void GroupTableViewCell::resizeEvent(QResizeEvent *event)
{
    TableViewCell::resizeEvent(event);
    relayout();
}

// In a row 60 high with margins of 10 and 10, the side is 40; with the picture at x 10 and a gap
// of 10, the title starts at 60 and ends 10 short of the right edge. Margins larger than the row
// give a side of 0, not a negative one.
void GroupTableViewCell::relayout()
{
    const int top = qRound(m_imgTopConstraint->constant());
    const int side = qMax(0, height() - top - qRound(m_imgBottomConstraint->constant()));
    const int x = m_ui->imgHead->x();
    m_ui->imgHead->setGeometry(x, top, side, side);
    const int titleX = x + side + m_titleGap;
    m_ui->labTitle->setGeometry(titleX, 0, qMax(0, width() - titleX - 10), height());
}
