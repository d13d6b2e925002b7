/*
 * Draws one picker row: head image, name and unit text, with a check box in front in pick mode.
 * Setting a contact stores the values and posts a layout request; the pass that follows places the
 * parts and fills them from the stored contact. A resize runs the same pass at once. The tick
 * picture takes a separate path and changes immediately, without a layout pass.
 */
#include "contacts/AddressBookTableViewCell.h"

#include "data/FileAddress.h"
#include "platform/DeviceMetrics.h"
#include "platform/ImageLoader.h"
#include "platform/ImageNamed.h"
#include "platform/ImageView.h"
#include "platform/PlainLabel.h"

#include <QCoreApplication>
#include <QEvent>

namespace {
// The separator sits at y 49 with height 1, so it takes the last pixel of this height; change both
// together.
constexpr int kRowHeight = 50;
}

AddressBookTableViewCell::AddressBookTableViewCell(const QString &reuseIdentifier, QWidget *parent)
    : TableViewCell(reuseIdentifier, parent)
    , m_allcontentView(new QWidget(this))
    , m_headImage(new ImageView(m_allcontentView))
    , m_titleLabel(new PlainLabel(m_allcontentView))
    , m_detailLabel(new PlainLabel(m_allcontentView))
    , m_checkBox(new ImageView(m_allcontentView))
    , m_bottomLine(new QWidget(m_allcontentView))
{
    // The parts start with no size, so nothing shows at a default position before the first layout
    // pass.
    for (QWidget *part : std::initializer_list<QWidget *>{m_allcontentView, m_headImage, m_titleLabel,
                                                          m_detailLabel, m_checkBox, m_bottomLine})
        part->setGeometry(0, 0, 0, 0);
    QFont title = m_titleLabel->font();
    title.setPixelSize(14);
    m_titleLabel->setFont(title);
    QFont detail = m_detailLabel->font();
    detail.setPixelSize(13);
    m_detailLabel->setFont(detail);
    m_titleLabel->setStyleSheet(QStringLiteral("background: transparent;"));
    m_detailLabel->setStyleSheet(QStringLiteral("color: rgb(212,212,212); background: transparent;"));
    m_bottomLine->setAttribute(Qt::WA_StyledBackground, true);
    m_bottomLine->setStyleSheet(QStringLiteral("background: rgb(212,212,212);"));
    m_checkBox->setContentMode(ImageView::ScaleAspectFit);
    m_checkBox->hide();
    setBackgroundColor(Qt::transparent);
}

// Nothing visible changes here. A reused cell keeps its former text and image until the posted
// pass runs.
void AddressBookTableViewCell::setContactValue(const Contact &contact, bool isCreate)
{
    m_isCreatorGroup = isCreate;
    m_contact = contact;
    setNeedsLayout();
}

void AddressBookTableViewCell::setContactSelected(bool selected)
{
    m_checkBox->setImage(ImageNamed::image(selected ? QStringLiteral("contact_select")
                                                    : QStringLiteral("contact_unselect")));
}

void AddressBookTableViewCell::setNeedsLayout()
{
    // Several changes before the event loop runs share one posted event, so the row is laid out
    // once for them.
    if (m_layoutPosted)
        return;
    m_layoutPosted = true;
    QCoreApplication::postEvent(this, new QEvent(QEvent::LayoutRequest));
}

bool AddressBookTableViewCell::event(QEvent *event)
{
    if (event->type() == QEvent::LayoutRequest && m_layoutPosted) {
        // The flag is cleared before the pass, so a change made during it can post a new request.
        m_layoutPosted = false;
        layoutSubviews();
    }
    return TableViewCell::event(event);
}

void AddressBookTableViewCell::resizeEvent(QResizeEvent *event)
{
    TableViewCell::resizeEvent(event);
    layoutSubviews();
}

void AddressBookTableViewCell::layoutSubviews()
{
    const int W = int(DeviceMetrics::screenSize().width());
    const bool pick = m_isCreatorGroup;
    m_allcontentView->setGeometry(0, 0, W, kRowHeight);
    if (pick) {
        m_checkBox->setGeometry(5, 15, 20, 20);
        m_checkBox->setBackgroundColor(Qt::white);
    }
    m_headImage->setGeometry(pick ? 30 : 5, 5, 40, 40);
    m_headImage->setCornerRadius(8);
    m_headImage->setContentMode(ImageView::ScaleToFill);
    // Both labels get the same width. With W at 320 it is (320 - 60) / 2 = 130 in browse mode and
    // (295 - 60) / 2 = 117 in pick mode, where the check box takes 25 from the left.
    const int textWidth = ((pick ? W - 25 : W) - 60) / 2;
    m_titleLabel->setGeometry(pick ? 75 : 50, 5, textWidth, 40);
    m_detailLabel->setGeometry(W - textWidth - 20, 5, textWidth, 40);
    m_detailLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_checkBox->setVisible(pick);
    m_bottomLine->setGeometry(5, 49, W - 10, 1);
    // Head images come as paths on the file server or whole addresses; both go
    // through the one address rule, so a relative path loads from the file server.
    const QString url = FileAddress::absoluteUrl(m_contact.mHEAD_IMG().value_or(QString()));
    // Passes are frequent, so an unchanged address is not loaded again unless the view still has
    // no image.
    if (url != m_headUrl || m_headImage->image().isNull()) {
        m_headUrl = url;
        ImageLoader::sharedManager().setImageWithURL(m_headImage, url, QStringLiteral("empty_photo"));
    }
    m_titleLabel->setText(m_contact.mNAME().value_or(QString()));
    m_detailLabel->setText(m_contact.mDEPT().value_or(QString()));
    m_allcontentView->show();
}
