/*
 * Measures the look of a designer form once, then fills and lays out a row that can be reset to
 * it. The constructor stores positions, alignments and styles in m_layoutLook and turns three
 * distances into constraint objects; a change to one of them runs relayout, which places the head
 * image and both labels from left to right. The fill methods may alter the row because
 * prepareForReuse writes the stored look back. Reuse does not touch the radio's state, so the
 * screen has to set it for the new row.
 */
#include "widgets/members/selectMemberTableViewCell.h"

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
    const QRect head = m_ui->headImage->geometry();
    const QRect radio = m_ui->checkBox->geometry();
    // The distances use x + width because QRect::right() is one less than the real edge. A radio
    // at x 10, 20 wide, with the head image at x 38 gives imageX = 38 - 30 = 8.
    m_layoutLook.imageX = head.x() - (radio.x() + radio.width());
    m_layoutLook.headWidth = head.width();
    m_layoutLook.titleGap = m_ui->titleLabel->x() - (head.x() + head.width());
    m_layoutLook.title = m_ui->titleLabel->geometry();
    m_layoutLook.detail = m_ui->detailLabel->geometry();
    m_layoutLook.titleAlignment = m_ui->titleLabel->alignment();
    m_layoutLook.detailAlignment = m_ui->detailLabel->alignment();
    m_layoutLook.titleStyle = m_ui->titleLabel->styleSheet();
    m_layoutLook.detailStyle = m_ui->detailLabel->styleSheet();
    m_imagexconstraint = new LayoutConstraint(m_layoutLook.imageX, this);
    m_headImgConstraint = new LayoutConstraint(m_layoutLook.headWidth, this);
    m_titleConstraint = new LayoutConstraint(m_layoutLook.titleGap, this);
    for (LayoutConstraint *c : {m_imagexconstraint, m_headImgConstraint, m_titleConstraint})
        connect(c, &LayoutConstraint::constantChanged, this, &selectMemberTableViewCell::relayout);
    setContactSelected(false);
}

void selectMemberTableViewCell::prepareForReuse()
{
    // While blocked, the three setConstant calls do not run relayout on a mix of old and new
    // values; the single call at the end places everything.
    const QSignalBlocker a(m_imagexconstraint), b(m_headImgConstraint), c(m_titleConstraint);
    m_imagexconstraint->setConstant(m_layoutLook.imageX);
    m_headImgConstraint->setConstant(m_layoutLook.headWidth);
    m_titleConstraint->setConstant(m_layoutLook.titleGap);
    // The labels' rectangles go back before relayout, which changes only x and width: it takes the
    // top, height and right edge from what is set here. Without this a title stretched by
    // setDataDictCell would stay stretched.
    m_ui->titleLabel->setGeometry(m_layoutLook.title);
    m_ui->detailLabel->setGeometry(m_layoutLook.detail);
    m_ui->titleLabel->setAlignment(m_layoutLook.titleAlignment);
    m_ui->detailLabel->setAlignment(m_layoutLook.detailAlignment);
    // A style sheet is costly to apply: only one that changed is set again.
    if (m_ui->titleLabel->styleSheet() != m_layoutLook.titleStyle)
        m_ui->titleLabel->setStyleSheet(m_layoutLook.titleStyle);
    if (m_ui->detailLabel->styleSheet() != m_layoutLook.detailStyle)
        m_ui->detailLabel->setStyleSheet(m_layoutLook.detailStyle);
    m_ui->checkBox->show();
    m_ui->headImage->show();
    // Undoes setDataDictCell, which disables the detail line. Texts, head picture and the stored
    // contact or label stay until the next fill.
    m_ui->detailLabel->setEnabled(true);
    m_ui->detailLabel->show();
    relayout();
}

selectMemberTableViewCell::~selectMemberTableViewCell() = default;

ImageView *selectMemberTableViewCell::headImage() const { return m_ui->headImage; }
QLabel *selectMemberTableViewCell::titleLabel() const { return m_ui->titleLabel; }
QLabel *selectMemberTableViewCell::detailLabel() const { return m_ui->detailLabel; }
ImageView *selectMemberTableViewCell::checkBox() const { return m_ui->checkBox; }

// Example: radio from 10 to 30, imageX 8, head width 40, title gap 10. The head image goes to 38,
// both labels start at 38 + 40 + 10 = 88, and a label whose right edge is 300 becomes 212 wide.
void selectMemberTableViewCell::relayout()
{
    // The title follows the head image's right edge; both labels keep their right edges.
    // The head image keeps its distance after the radio (which stays put, shown or not).
    const QRect radio = m_ui->checkBox->geometry();
    QRect head = m_ui->headImage->geometry();
    head.moveLeft(radio.x() + radio.width() + qRound(m_imagexconstraint->constant()));
    head.setWidth(qMax(0, qRound(m_headImgConstraint->constant())));
    m_ui->headImage->setGeometry(head);
    const int titleX = head.x() + head.width() + qRound(m_titleConstraint->constant());
    for (QLabel *label : {m_ui->titleLabel, m_ui->detailLabel}) {
        const QRect g = label->geometry();
        const int right = g.x() + g.width();
        label->setGeometry(titleX, g.y(), qMax(0, right - titleX), g.height());
    }
}

void selectMemberTableViewCell::setSelectMemberTableViewCell(const Contact &contact)
{
    m_contact = contact;
    const QString url = FileAddress::absoluteUrl(contact.mHEAD_IMG().value_or(QString()));
    // Half the current width makes the picture round. The radius does not follow a later change of
    // the width constraint, so a screen sets the constraint before it fills the cell.
    m_ui->headImage->setCornerRadius(m_ui->headImage->width() / 2.0);
    ImageLoader::sharedManager().setImageWithURL(m_ui->headImage, url, QStringLiteral("empty_photo"));
    m_ui->titleLabel->setText(contact.mNAME().value_or(QString()));
    m_ui->detailLabel->setText(contact.mDEPT().value_or(QString()));
}

void selectMemberTableViewCell::setDataDictCell(const DataDict &entry)
{
    m_dataDict = entry;
    // Rounds to a width of 0 in relayout, which hides the picture while the distances on both
    // sides of it still count. When the value changes, relayout has run by the time the title's
    // rectangle is read below, so that rectangle already has its new left edge.
    m_headImgConstraint->setConstant(0.01);
    // With no detail line the title takes the row's whole height.
    const QRect g = m_ui->titleLabel->geometry();
    m_ui->titleLabel->setGeometry(g.x(), 0, g.width(), height());
    m_ui->titleLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_ui->titleLabel->setText(entry.dictdataValue().value_or(QString()));
    m_ui->detailLabel->setEnabled(false);
    m_ui->detailLabel->clear();
}

// Sets flag and picture together, so that isContactSelected always agrees with the radio on show.
void selectMemberTableViewCell::setContactSelected(bool selected)
{
    m_contactSelected = selected;
    m_ui->checkBox->setImage(
        ImageNamed::image(selected ? QStringLiteral("radio_checked") : QStringLiteral("radio_unchecked")));
}
