/*
 * Builds one tab item from whichever of title and pictures it is given, and repaints it when its
 * selection, title, badge or background changes. Both constructors run build, which picks the
 * style, creates the labels, the icon and the dividing line, and ends with setTitle. Later changes
 * of title or badge first store the value, then place the badge, then call the owner's callback,
 * and set the label's text last. The icon and the title label may be missing, depending on the
 * style, while the badge label and the dividing line exist in every style.
 */
#include "widgets/controls/SYTabBarItem.h"

#include "platform/ImageView.h"
#include "platform/PlainLabel.h"
#include "platform/ViewTags.h"

#include <QLabel>
#include <QRegularExpression>

#include <cmath>

namespace {
const QColor kDividingLineColor(220, 223, 228);
const QColor kBadgeTextColor(Qt::white);
const QColor kPlatformRed(255, 0, 0);

// The origin is rounded down and the size up, so a badge at x 67.5 with width 22.5 becomes a
// widget at 67 with width 23.
QRect whole(const QRectF &r)
{
    return QRect(int(std::floor(r.x())), int(std::floor(r.y())), int(std::ceil(r.width())), int(std::ceil(r.height())));
}

QFont systemFont(int size, bool bold)
{
    QFont font;
    // The size is in pixels, so it can be used directly in layout sums, as build does for the
    // dividing line.
    font.setPixelSize(size);
    font.setBold(bold);
    return font;
}
}

// Reads as far as the text looks like a number: "12abc" gives 12, " 3.5x" gives 3.5, "1e2" gives
// 100 and "abc" gives 0.
double SYTabBarItem::numericValue(const QString &text)
{
    // Static, so the pattern is compiled once and shared by later calls.
    static const QRegularExpression leading(QStringLiteral("^\\s*([+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?)"));
    const auto match = leading.match(text);
    return match.hasMatch() ? match.captured(1).toDouble() : 0.0;
}

SYTabBarItem::SYTabBarItem(const QRectF &frame, const std::optional<QString> &title,
                           const std::optional<QImage> &selectedImage, const std::optional<QImage> &unselectedImage,
                           QWidget *parent)
    : QWidget(parent)
{
    build(frame, title, selectedImage, unselectedImage);
}

SYTabBarItem::SYTabBarItem(const QRectF &frame, const std::optional<QString> &title, QWidget *parent)
    : QWidget(parent)
{
    build(frame, title, std::nullopt, std::nullopt);
}

void SYTabBarItem::build(const QRectF &frame, const std::optional<QString> &title,
                         const std::optional<QImage> &selectedImage, const std::optional<QImage> &unselectedImage)
{
    setGeometry(whole(frame));
    const qreal w = frame.width();
    const qreal h = frame.height();

    m_content = new QWidget(this);
    m_content->setGeometry(0, 0, int(w), int(h));
    // Presses pass through the labels and the icon and land on the item or what lies behind it.
    m_content->setAttribute(Qt::WA_TransparentForMouseEvents);

    m_selectedImage = selectedImage;
    m_unselectedImage = unselectedImage;
    m_currentImage = unselectedImage.value_or(QImage());

    // The style depends on the title and the selected image; an unselected image alone creates no
    // icon. In an item 100 wide the icon sits at x 38 and the title spans 5 to 95.
    if (title && selectedImage) {
        m_style = 0;
        m_iconView = new ImageView(m_content);
        m_iconView->setContentMode(ImageView::ScaleAspectFit);
        m_iconView->setGeometry(whole(QRectF((w - 24) / 2, 6, 24, 24)));
        m_titleLabel = new PlainLabel(m_content);
        m_titleLabel->setGeometry(whole(QRectF(5, 33, w - 10, 10)));
        m_titleLabel->setFont(systemFont(12, true));
        // Puts the unselected picture into the icon view just created, which is still empty.
        setSelected(false);
    } else if (selectedImage) {
        m_style = 2;
        // The icon is a square of at most 24 that shrinks with a low item: at height 20 it is 20
        // by 20 and starts at y 0.
        const qreal s = std::min<qreal>(24, h);
        m_iconView = new ImageView(m_content);
        m_iconView->setContentMode(ImageView::ScaleAspectFit);
        m_iconView->setGeometry(whole(QRectF((w - s) / 2, (h - s) / 2, s, s)));
        setSelected(false);
    } else if (title) {
        m_style = 1;
        m_titleLabel = new PlainLabel(m_content);
        m_titleLabel->setGeometry(whole(QRectF(5, 0, w - 10, h)));
        m_titleLabel->setFont(systemFont(16, true));
    } else {
        m_style = 0;
    }
    if (m_titleLabel) {
        m_titleLabel->setAlignment(Qt::AlignCenter);
        m_titleFont = m_titleLabel->font();
        // The unselected colour is not set yet: the label keeps the default text colour.
        paintTitle(m_unselectedTitleColor);
    }

    // Created for every style, because setBadgeValue and setBadgeFrame use the label without a
    // null check.
    m_badgeLabel = new PlainLabel(m_content);
    m_badgeLabel->setAlignment(Qt::AlignCenter);
    m_badgeLabel->setFont(systemFont(10, true));
    setBadgeFrame(QRectF(w - 20, 5, 15, 15));
    // White text on the platform's red.
    m_badgeLabel->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 7px;")
                                    .arg(kBadgeTextColor.name(QColor::HexArgb), kPlatformRed.name(QColor::HexArgb)));
    m_badgeLabel->hide();

    // With a title the line is 6 longer than the font's pixel size, so a 16 pixel font in an item
    // 44 high gives a line of 22 starting at y 11. Without a title it runs the full height.
    const qreal line = m_titleLabel ? m_titleLabel->font().pixelSize() + 6 : h;
    m_dividingLine = new QWidget(this);
    m_dividingLine->setAttribute(Qt::WA_StyledBackground, true);
    m_dividingLine->setStyleSheet(QStringLiteral("background: %1;").arg(kDividingLineColor.name()));
    m_dividingLine->setGeometry(whole(QRectF(w - 1, (h - line) / 2, 1, line)));
    // setShowDividingLine finds the line by this tag, so without it the line could not be
    // switched.
    ViewTags::setTag(m_dividingLine, kDividingLineTag);

    // Comes last because setTitle may place the badge, which needs the badge label, and fills the
    // title label.
    setTitle(title);
}

void SYTabBarItem::paintTitle(const QColor &color)
{
    if (!m_titleLabel)
        return;
    // An invalid colour is left out of the style sheet, so the label falls back to its inherited
    // text colour.
    m_titleLabel->setStyleSheet(color.isValid() ? QStringLiteral("color: %1; background: transparent;").arg(color.name(QColor::HexArgb))
                                                : QStringLiteral("background: transparent;"));
}

void SYTabBarItem::setSelected(bool selected)
{
    m_selected = selected;
    if (selected) {
        paintTitle(m_selectedTitleColor);
        m_currentImage = m_selectedImage.value_or(QImage());
    } else {
        paintTitle(m_unselectedTitleColor);
        m_currentImage = m_unselectedImage.value_or(QImage());
        // Deselecting drops the background picture for good, so an owner that wants one has to set
        // it again after the next selection.
        setBackgroundImage(std::nullopt);
    }
    if (m_iconView)
        m_iconView->setImage(m_currentImage);
}

void SYTabBarItem::setTitle(const std::optional<QString> &title)
{
    // A null title clears the label's text but moves no badge and calls no callback. With a real
    // title the callback runs before the label is updated: title() already returns the new text,
    // titleLabel() still shows the old.
    m_title = title;
    if (title) {
        adjustItemWithTitle(title, m_badgeValue);
        if (blockTitleDidChange)
            blockTitleDidChange(this);
    }
    if (m_titleLabel)
        m_titleLabel->setText(title.value_or(QString()));
}

void SYTabBarItem::setTitleFont(const QFont &font)
{
    // Changes the font alone; the label's frame and the dividing line keep the sizes taken from
    // the font at build time.
    m_titleFont = font;
    if (m_titleLabel)
        m_titleLabel->setFont(font);
}

void SYTabBarItem::setSelectedTitleColor(const QColor &color)
{
    m_selectedTitleColor = color;
    paintTitle(color);
}

void SYTabBarItem::setUnselectedTitleColor(const QColor &color)
{
    m_unselectedTitleColor = color;
    paintTitle(color);
}

void SYTabBarItem::setBackgroundImage(const std::optional<QImage> &image)
{
    // The old view is hidden at once, since deleteLater removes it only when control returns to
    // the event loop.
    if (m_backgroundView) {
        m_backgroundView->deleteLater();
        m_backgroundView->hide();
        m_backgroundView = nullptr;
    }
    m_backgroundImage = image;
    if (!image)
        return;
    m_backgroundView = new ImageView(*image, this);
    m_backgroundView->setGeometry(0, 0, width(), height());
    m_backgroundView->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_backgroundView->show();
    // A new child lies on top of its siblings, so it has to be moved beneath the content or it
    // would cover icon and title.
    m_backgroundView->stackUnder(m_content);
}

void SYTabBarItem::setBadgeValue(const std::optional<QString> &value)
{
    m_badgeValue = value;
    // Text without a positive leading number hides the badge, so "0", "-1" and "abc" all do,
    // though the value is still stored. A number above 99 is stored and shown as "99": "150" reads
    // back as "99".
    const double number = value ? numericValue(*value) : 0.0;
    if (!value || number <= 0) {
        m_badgeLabel->hide();
    } else {
        m_badgeLabel->show();
        if (number > 99)
            m_badgeValue = QStringLiteral("99");
    }
    adjustItemWithTitle(m_title, m_badgeValue);
    if (blockBadgeValueDidChange)
        blockBadgeValueDidChange(this);
    m_badgeLabel->setText(m_badgeValue.value_or(QString()));
}

void SYTabBarItem::setShowDividingLine(bool show)
{
    m_showDividingLine = show;
    if (QWidget *line = ViewTags::viewWithTag(this, kDividingLineTag))
        line->setVisible(show);
}

void SYTabBarItem::adjustItemWithTitle(const std::optional<QString> &title, const std::optional<QString> &badge)
{
    Q_UNUSED(title)
    double badgeWidth = 15;
    // No badge takes no width, up to 9 takes 15, and more takes 22.5. In an item 100 wide "12"
    // starts at 100 - 22.5 - 10 = 67.5, which leaves 10 free at the right.
    if (!badge)
        badgeWidth = 0;
    else if (numericValue(*badge) > 9)
        badgeWidth = 22.5;
    if (m_style == 1)
        return; // a title-only item keeps its badge where it was built
    setBadgeFrame(QRectF(width() - badgeWidth - 10, 10, badgeWidth, m_badgeFrame.height()));
}

void SYTabBarItem::setBadgeFrame(const QRectF &frame)
{
    // The exact frame is kept beside the rounded widget geometry, so repeated layouts read an
    // unrounded height from it.
    m_badgeFrame = frame;
    m_badgeLabel->setGeometry(whole(frame));
}
