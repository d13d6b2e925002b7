/*
 * Builds a panel of equal-width choice buttons with an arrow at the top and an underline beneath
 * the chosen one. loadUI creates the widgets and hands over to layoutSubviews, which also runs on
 * a resize or a new index and finishes in selectButton. The selection lives in one place, the
 * chosen button's tag, so it survives a rebuild. A tap changes that tag, moves the underline and
 * then tells the delegate.
 */
#include "widgets/controls/PullDownView.h"

#include "platform/Animations.h"
#include "platform/ImageNamed.h"
#include "platform/ImageView.h"
#include "platform/ViewTags.h"

#include <QPropertyAnimation>
#include <QPushButton>

PullDownView::PullDownView(const QRect &frame, const QStringList &items, QWidget *parent)
    : QWidget(parent)
    , m_items(items)
{
    setGeometry(frame);
    loadUI();
}

void PullDownView::setIndex(int index)
{
    m_index = index;
    layoutSubviews();
}

QColor PullDownView::colorFromHexRGB(const QString &hex)
{
    bool ok = false;
    const uint rgb = hex.toUInt(&ok, 16);
    // Text that is not hexadecimal or overflows 32 bits also ends up black. "ffb751" splits into
    // 255, 183 and 81; digits above the lowest six are masked away.
    if (hex.isEmpty() || !ok)
        return QColor(Qt::black);
    return QColor((rgb >> 16) & 0xff, (rgb >> 8) & 0xff, rgb & 0xff);
}

void PullDownView::loadUI()
{
    for (QWidget *child : findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        delete child;
    // The buttons were children of the panel just deleted, so these pointers already dangle.
    m_buttons.clear();

    m_btnView = new QWidget(this);
    m_btnView->setGeometry(geometry());
    QPalette pattern = m_btnView->palette();
    pattern.setBrush(QPalette::Window, QBrush(ImageNamed::pixmap(QStringLiteral("pull_back_image"))));
    m_btnView->setPalette(pattern);
    // Without auto-fill a child widget would not paint the Window brush set above.
    m_btnView->setAutoFillBackground(true);

    m_arrowImageView = new ImageView(ImageNamed::image(QStringLiteral("arrow")), this);
    m_arrowImageView->setGeometry(0, 0, 0, 0);

    const QString colour = colorFromHexRGB(QStringLiteral("ffb751")).name();
    for (int j = 0; j < m_items.size(); ++j) {
        auto *button = new QPushButton(m_items.at(j), m_btnView);
        ViewTags::setTag(button, kFirstChoiceTag + j);
        button->setCheckable(true);
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setFocusPolicy(Qt::NoFocus);
        button->setStyleSheet(
            QStringLiteral("QPushButton { color: %1; font-size: 14px; background: transparent; border: none; }")
                .arg(colour));
        connect(button, &QPushButton::clicked, this, [this, button] { buttonClick(button); });
        m_buttons.append(button);
    }
    m_lineImageView = new ImageView(ImageNamed::image(QStringLiteral("downline")), m_btnView);
    m_lineImageView->setGeometry(0, 0, 0, 0);
    // The underline lies over the bottom of a button and would otherwise keep taps there from
    // reaching it.
    m_lineImageView->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_btnView->show();
    layoutSubviews();
}

void PullDownView::layoutSubviews()
{
    if (!m_btnView)
        return;
    const qreal W = width();
    const qreal H = height();
    m_btnView->setGeometry(0, kPanelTop, int(W), std::max(0, int(H) - kPanelTop));
    // No choices, nothing to lay out in the panel (and no width to share).
    const int n = int(m_buttons.size());
    if (n == 0)
        return;
    const qreal c = W / n;
    // This equals c * index + c / 2 - 3 * (index + 1). With a width of 320 and four choices c is
    // 80, so index 1 gives 37 * 2 + 40 = 114.
    const qreal arrowX = (c - 6) * 0.5 * (m_index + 1) + c * 0.5 * m_index;
    m_arrowImageView->setGeometry(int(std::lround(arrowX)), 0, kArrowWidth, kArrowHeight);
    // The arrow is 11 high but the panel starts at 10, so they overlap by one pixel and the arrow
    // has to be on top.
    m_arrowImageView->raise();
    for (int j = 0; j < n; ++j) {
        // Rounding both edges, not the width, leaves no gaps: 100 over three choices gives edges
        // 0, 33, 67 and 100.
        const int left = int(std::lround(c * j));
        const int right = int(std::lround(c * (j + 1)));
        m_buttons.at(j)->setGeometry(left, 0, right - left, m_btnView->height());
    }
    selectButton();
}

void PullDownView::selectButton()
{
    for (QPushButton *button : std::as_const(m_buttons)) {
        const bool chosen = ViewTags::tag(button) == m_selectButtonIndex;
        // A click has already toggled the checkable button, so tapping the chosen one again would
        // uncheck it without this.
        button->setChecked(chosen);
        if (!chosen)
            continue;
        const QRect target(button->x() + (button->width() - kUnderlineWidth) / 2,
                           m_btnView->height() - kUnderlineHeight, kUnderlineWidth, kUnderlineHeight);
        const int ms = Animations::duration(kUnderlineMs);
        // An empty geometry means the underline has not been placed since loadUI; it then jumps
        // into place instead of growing out of the corner.
        if (ms <= 0 || !isVisible() || m_lineImageView->geometry().isEmpty()) {
            m_lineImageView->setGeometry(target);
        } else {
            auto *glide = new QPropertyAnimation(m_lineImageView, "geometry", m_lineImageView);
            glide->setDuration(ms);
            glide->setEndValue(target);
            glide->start(QAbstractAnimation::DeleteWhenStopped);
        }
        m_lineImageView->raise();
    }
}

void PullDownView::buttonClick(QPushButton *button)
{
    m_selectButtonIndex = ViewTags::tag(button);
    selectButton();
    // The delegate hears last, when the new choice is already marked; tag 102 reaches it as 2.
    if (m_delegate)
        m_delegate->chooseButtonItem(m_selectButtonIndex - kFirstChoiceTag);
}

void PullDownView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutSubviews();
}
