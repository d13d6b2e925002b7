/*
 * Builds on the checkable button of Qt, which keeps the ticked state and flips it on a click; this
 * class adds the drawing, the size and one delegate call per change. Painting and measuring share
 * the same two constants, so the hinted size fits what is drawn.
 */
#include "widgets/controls/UICheckBox.h"

#include "platform/ImageNamed.h"

#include <QPainter>

UICheckBox::UICheckBox(QWidget *parent)
    : UICheckBox(nullptr, parent)
{
}

UICheckBox::UICheckBox(UICheckBoxDelegate *delegate, QWidget *parent)
    : QAbstractButton(parent)
    , m_delegate(delegate)
{
    // Without this a click would flip nothing and toggled would never be emitted.
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    // A tap and a change from code both come here, and only when the value changed.
    connect(this, &QAbstractButton::toggled, this, [this](bool checked) {
        if (m_delegate)
            m_delegate->didSelectedCheckBox(this, checked);
    });
}

UICheckBox::~UICheckBox()
{
    m_delegate = nullptr;
}

QRect UICheckBox::imageRectForContentRect(const QRect &contentRect)
{
    // Centres the box: in a content height of 44 its top is at (44 - 20) / 2 = 12.
    return QRect(0, (contentRect.height() - kBoxSide) / 2, kBoxSide, kBoxSide);
}

QRect UICheckBox::titleRectForContentRect(const QRect &contentRect)
{
    const int x = kBoxSide + kTitleGap;
    return QRect(x, 0, contentRect.width() - x, contentRect.height());
}

QSize UICheckBox::sizeHint() const
{
    // The gap counts only when there is a title, so an untitled box asks for a width of exactly
    // 20.
    const int title = text().isEmpty() ? 0 : kTitleGap + fontMetrics().horizontalAdvance(text());
    return QSize(kBoxSide + title, std::max(kBoxSide, fontMetrics().height()));
}

void UICheckBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRect box = imageRectForContentRect(rect());
    const QString name = isChecked() ? QStringLiteral("contact_select") : QStringLiteral("contact_unselect");
    // The picture is requested at the box's own size, 20 by 20.
    painter.drawImage(box, ImageNamed::image(name, box.size()));
    if (!text().isEmpty()) {
        painter.setPen(palette().color(QPalette::ButtonText));
        painter.drawText(titleRectForContentRect(rect()), Qt::AlignLeft | Qt::AlignVCenter, text());
    }
}
