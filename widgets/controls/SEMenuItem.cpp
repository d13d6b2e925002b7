/*
 * Shows one grid icon as a stack of child widgets and turns presses on it into delegate calls.
 * drawRect throws the parts away and builds them again from the stored values, so a new size or
 * the start of editing needs no separate layout code. A transparent button over the whole item
 * receives both the tap and the long press. Badge changes skip the rebuild and go through
 * applyBadge, which drawRect uses as well.
 */
#include "widgets/controls/SEMenuItem.h"

#include "platform/Gestures.h"
#include "platform/ImageLoader.h"
#include "platform/ImageNamed.h"
#include "platform/ImageView.h"
#include "platform/PlainLabel.h"
#include "widgets/controls/SYTabBarItem.h"

#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>

namespace {
QRect whole(qreal x, qreal y, qreal w, qreal h)
{
    return QRectF(x, y, w, h).toRect();
}
}

SEMenuItem::SEMenuItem(const QRectF &frame, const QString &title, const QString &imageName, const QString &imageUrl,
                       const std::optional<QString> &badgeValue, bool removable, bool official,
                       bool canCauseRemoveAction, QWidget *parent)
    : QWidget(parent)
    , m_titleText(title)
    , m_image(imageName)
    , m_imageUrl(imageUrl)
    , m_isOfficial(official)
    , m_isRemovable(removable)
    , m_canCauseRemoveAction(canCauseRemoveAction)
{
    QRectF f = frame;
    // A frame without area keeps its origin and becomes 100 by 100, since all the parts are sized
    // as shares of the item.
    if (f.width() <= 0 || f.height() <= 0)
        f.setSize(QSizeF(100, 100));
    setGeometry(f.toRect());
    // Must be set before drawRect, which shows the badge from it.
    m_badgeValue = badgeValue;
    drawRect();
}

void SEMenuItem::setBadgeValue(const std::optional<QString> &value)
{
    m_badgeValue = value;
    applyBadge();
}

void SEMenuItem::applyBadge()
{
    if (!m_badge)
        return;
    const double number = m_badgeValue ? SYTabBarItem::numericValue(*m_badgeValue) : 0;
    // No value, zero and negative numbers all hide the badge.
    if (!m_badgeValue || number <= 0) {
        m_badge->hide();
        return;
    }
    // "99" is shown as it is, while "100" becomes two dots.
    const QString shown = number > 99 ? QStringLiteral("..") : *m_badgeValue;
    m_badge->setText(shown);
    // A longer count ("99+") widens the badge to the left, so it reads whole.
    const QRect base = whole(0.7 * width(), 0.05 * height(), 0.2 * width(), 0.2 * height());
    const int needed = m_badge->fontMetrics().horizontalAdvance(shown) + 6;
    // On a 100 by 100 item the base is 20 wide and starts at 70. Text needing 30 starts at 89 + 1
    // - 30 = 60, so the right edge stays where it was.
    m_badge->setGeometry(needed > base.width() ? QRect(base.right() + 1 - needed, base.y(), needed, base.height())
                                                : base);
    m_badge->show();
}

void SEMenuItem::drawRect()
{
    // A delegate may start editing from inside a long press, while the tap button is still
    // handling it, so the old parts are hidden now and deleted later. The official mark is a child
    // of the picture and goes with it.
    for (QWidget *old : {static_cast<QWidget *>(m_imageView), static_cast<QWidget *>(m_titleLabel),
                         static_cast<QWidget *>(m_clickedButton), static_cast<QWidget *>(m_badge),
                         static_cast<QWidget *>(m_removeButton)}) {
        if (old) {
            old->hide();
            old->deleteLater();
        }
    }
    // The other pointers are assigned again below, but this one only while editing; left alone it
    // would dangle.
    m_removeButton = nullptr;
    const qreal w = width();
    const qreal h = height();

    m_imageView = new ImageView(this);
    m_imageView->setGeometry(whole(0.2 * w, 0.1 * h, 0.6 * w, 0.6 * h));
    m_imageView->setContentMode(ImageView::ScaleAspectFit);
    ImageLoader::sharedManager().setImageWithURL(m_imageView, m_imageUrl, m_image);
    if (m_isOfficial) {
        auto *mark = new ImageView(ImageNamed::image(QStringLiteral("offcial.png")), m_imageView);
        mark->setGeometry(whole(0, 0, 0.6 * w, 0.6 * h));
    }
    m_imageView->show();

    m_titleLabel = new PlainLabel(this);
    m_titleLabel->setGeometry(whole(0, 0.74 * h, w, 0.2 * h));
    QFont font = m_titleLabel->font();
    // A font's pixel size must be above zero, even on a tiny item. A height of 100 gives 15.
    font.setPixelSize(std::max(1, int(0.15 * h)));
    m_titleLabel->setFont(font);
    m_titleLabel->setAlignment(Qt::AlignCenter);
    m_titleLabel->setText(QFontMetrics(font).elidedText(m_titleText, Qt::ElideRight, int(w)));
    m_titleLabel->show();

    // Created after the picture and title so that it lies over them; the badge and the remove
    // control come later and lie above it.
    m_clickedButton = new QPushButton(this);
    m_clickedButton->setGeometry(0, 0, int(w), int(h));
    m_clickedButton->setFlat(true);
    m_clickedButton->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; }"));
    connect(m_clickedButton, &QPushButton::clicked, this, &SEMenuItem::clickItem);
    // Held for 1.0 s a press is a long press; the tap area then gets no click.
    auto *longPress = new LongPressGestureRecognizer(m_clickedButton, 1.0);
    connect(longPress, &GestureRecognizer::recognized, this,
            [this, longPress]() { pressedLong(longPress->state() == GestureRecognizer::Began); });
    m_clickedButton->show();

    m_badge = new PlainLabel(this);
    m_badge->setGeometry(whole(0.7 * w, 0.05 * h, 0.2 * w, 0.2 * h));
    m_badge->setAlignment(Qt::AlignCenter);
    QFont badgeFont = m_badge->font();
    badgeFont.setPixelSize(10);
    badgeFont.setBold(true);
    m_badge->setFont(badgeFont);
    m_badge->setStyleSheet(QStringLiteral("color: white; background: red; border-radius: 7px;"));
    // Lets a tap on the badge fall through to the tap button beneath.
    m_badge->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_badge->raise();
    applyBadge();

    if (m_isInEditingMode) {
        // The remove control: a small round cross at the top-left corner while editing.
        m_removeButton = new QPushButton(QStringLiteral("×"), this);
        m_removeButton->setGeometry(0, 0, 22, 22);
        m_removeButton->setStyleSheet(QStringLiteral("QPushButton { background: #555; color: white; border-radius: 11px; }"));
        connect(m_removeButton, &QPushButton::clicked, this, &SEMenuItem::removeButtonClicked);
        m_removeButton->show();
    }
}

void SEMenuItem::reloadPicture()
{
    if (m_imageView)
        ImageLoader::sharedManager().setImageWithURL(m_imageView, m_imageUrl, m_image);
}

void SEMenuItem::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The first resize event on showing has no valid old size and is skipped, because the
    // constructor has already built the parts for that size.
    if (m_imageView && event->oldSize().isValid() && event->oldSize() != size())
        drawRect();
}

void SEMenuItem::clickItem()
{
    if (m_delegate)
        m_delegate->seMenuItemClicked(this);
}

void SEMenuItem::pressedLong(bool began)
{
    // The recognizer reports its other states too; they arrive as false and are dropped, so one
    // press is told once.
    if (began && m_delegate)
        m_delegate->longPressItem(this);
}

void SEMenuItem::removeButtonClicked()
{
    if (m_delegate)
        m_delegate->removeFromSpringboard(this);
}

void SEMenuItem::enableEditing()
{
    if (m_isInEditingMode)
        return;
    // Set before the two calls below. drawRect reads it to add the remove control, and the board's
    // enableEditingMode calls back into this method, where the guard above then ends the
    // recursion.
    m_isInEditingMode = true;
    drawRect();
    if (m_delegate)
        m_delegate->enableEditingMode();
}

void SEMenuItem::disableEditing()
{
    if (!m_isInEditingMode)
        return;
    m_isInEditingMode = false;
    // Hiding is enough: the next drawRect disposes of the button. Unlike enableEditing, this does
    // not tell the delegate.
    if (m_removeButton)
        m_removeButton->hide();
}
