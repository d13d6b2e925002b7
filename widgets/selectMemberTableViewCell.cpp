/*
 * Fills one list row with either a contact or a dictionary entry and shows its selection mark. The
 * positions from the form become the starting values of three adjustable constants; a change to
 * one of them runs relayout, which places the head image and both labels again. Selection is
 * separate from the content: filling the row does not touch it.
 */
#include "widgets/selectMemberTableViewCell.h"

#include "data/FileAddress.h"
#include "platform/ImageLoader.h"
#include "platform/ImageNamed.h"
#include "platform/ImageView.h"
#include "platform/LayoutConstraint.h"
#include "platform/PlainLabel.h"

#include "ui_selectMemberTableViewCell.h"

#include <QLabel>

selectMemberTableViewCell::selectMemberTableViewCell(QWidget *parent)
    : TableViewCell(QStringLiteral("selectMemberTableViewCell"), parent)
    , m_ui(std::make_unique<Ui::selectMemberTableViewCell>())
{
    m_ui->setupUi(this);
    PlainText::apply(m_ui->titleLabel);
    PlainText::apply(m_ui->detailLabel);
    m_ui->checkBox->setContentMode(ImageView::ScaleAspectFit);
    m_ui->headImage->setContentMode(ImageView::ScaleAspectFill);
    // Read after setupUi, which gives the widgets their form geometry; before it there would be
    // nothing to take the constants from.
    const QRect head = m_ui->headImage->geometry();
    m_imagexconstraint = new LayoutConstraint(head.x(), this);
    m_headImgConstraint = new LayoutConstraint(head.width(), this);
    // The gap between image and title, not a position: an image at 10 with width 40 and a title at
    // 60 give 10.
    m_titlelconstraint = new LayoutConstraint(m_ui->titleLabel->x() - (head.x() + head.width()), this);
    for (LayoutConstraint *c : {m_imagexconstraint, m_headImgConstraint, m_titlelconstraint})
        connect(c, &LayoutConstraint::constantChanged, this, &selectMemberTableViewCell::relayout);
    setContactSelected(false);
}

// Defined here because destroying the form object needs its full type, which the generated header
// included above supplies.
selectMemberTableViewCell::~selectMemberTableViewCell() = default;

ImageView *selectMemberTableViewCell::headImage() const { return m_ui->headImage; }
QLabel *selectMemberTableViewCell::titleLabel() const { return m_ui->titleLabel; }
QLabel *selectMemberTableViewCell::detailLabel() const { return m_ui->detailLabel; }
ImageView *selectMemberTableViewCell::checkBox() const { return m_ui->checkBox; }

void selectMemberTableViewCell::relayout()
{
    // The title follows the head image's right edge; both labels keep their right edges.
    QRect head = m_ui->headImage->geometry();
    // Moving the left edge of a QRect keeps its right edge and so changes the width; the width
    // must therefore be set afterwards. Moving 10 to 50 at width 40 leaves 0 until the next line
    // restores 40.
    head.setX(qRound(m_imagexconstraint->constant()));
    head.setWidth(qMax(0, qRound(m_headImgConstraint->constant())));
    m_ui->headImage->setGeometry(head);
    const int titleX = head.x() + head.width() + qRound(m_titlelconstraint->constant());
    for (QLabel *label : {m_ui->titleLabel, m_ui->detailLabel}) {
        const QRect g = label->geometry();
        // One past the last pixel, unlike QRect::right(). A label ending at 260 whose left edge
        // moves to 20 becomes 240 wide; if the left edge passes the end, the width stops at 0.
        const int right = g.x() + g.width();
        label->setGeometry(titleX, g.y(), qMax(0, right - titleX), g.height());
    }
}

void selectMemberTableViewCell::setSelectMemberTableViewCell(const Contact &contact)
{
    m_contact = contact;
    const QString url = FileAddress::absoluteUrl(contact.mHEAD_IMG().value_or(QString()));
    // Half the width rounds a square image into a circle. It is computed from the width at this
    // moment and does not follow later changes.
    m_ui->headImage->setCornerRadius(m_ui->headImage->width() / 2.0);
    ImageLoader::sharedManager().setImageWithURL(m_ui->headImage, url, QStringLiteral("empty_photo"));
    m_ui->titleLabel->setText(contact.mNAME().value_or(QString()));
    m_ui->detailLabel->setText(contact.mDEPT().value_or(QString()));
}

void selectMemberTableViewCell::setDataDictCell(const DataDict &entry)
{
    m_dataDict = entry;
    // Rounds to a width of 0 in relayout, which removes the image and moves the labels left. This
    // comes first because the title geometry read below must already be the shifted one.
    m_headImgConstraint->setConstant(0.01);
    // With no detail line the title takes the row's whole height.
    const QRect g = m_ui->titleLabel->geometry();
    m_ui->titleLabel->setGeometry(g.x(), 0, g.width(), height());
    m_ui->titleLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_ui->titleLabel->setText(entry.dictdataValue().value_or(QString()));
    m_ui->detailLabel->setEnabled(false);
    m_ui->detailLabel->clear();
}

// Keeps the flag and its picture in step; the constructor also calls it, so a new row starts with
// the unchecked picture.
void selectMemberTableViewCell::setContactSelected(bool selected)
{
    m_contactSelected = selected;
    m_ui->checkBox->setImage(
        ImageNamed::image(selected ? QStringLiteral("radio_checked") : QStringLiteral("radio_unchecked")));
}
