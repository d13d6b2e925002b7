#include "platform/PictureButton.h"

#include "platform/ImageNamed.h"
#include "platform/StretchableImage.h"

#include <QPainter>

PictureButton::PictureButton(QWidget *parent)
    : QAbstractButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
}

void PictureButton::setBackgroundImageNamed(const QString &name, qreal leftCap, qreal topCap)
{
    m_backgroundName = name;
    m_leftCap = leftCap;
    m_topCap = topCap;
    loadNamedBackground();
}

void PictureButton::loadNamedBackground()
{
    if (m_backgroundName.isEmpty()) {
        m_background = QImage();
    } else if (m_leftCap > 0 || m_topCap > 0 || size().isEmpty()) {
        m_background = ImageNamed::image(m_backgroundName);
    } else {
        // Scaled to the button: render it at that size for a sharp picture.
        m_background = ImageNamed::image(m_backgroundName, QSizeF(size()));
        if (m_background.isNull())
            m_background = ImageNamed::image(m_backgroundName);
    }
    update();
}

void PictureButton::setBackgroundImage(const QImage &image, qreal leftCap, qreal topCap)
{
    m_background = image;
    m_backgroundName.clear();
    m_leftCap = leftCap;
    m_topCap = topCap;
    update();
}

void PictureButton::setTitleColor(const QColor &color)
{
    m_titleColor = color;
    update();
}

QSize PictureButton::sizeHint() const
{
    const QSize text = fontMetrics().size(Qt::TextSingleLine, this->text());
    return text.expandedTo(m_background.deviceIndependentSize().toSize());
}

void PictureButton::resizeEvent(QResizeEvent *event)
{
    QAbstractButton::resizeEvent(event);
    if (!m_backgroundName.isEmpty() && m_leftCap <= 0 && m_topCap <= 0)
        loadNamedBackground();
}

void PictureButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    StretchableImage::draw(painter, rect(), m_background, m_leftCap, m_topCap);
    if (isDown()) // the pressed look: the picture darkened a little
        painter.fillRect(rect(), QColor(0, 0, 0, 40));
    if (!text().isEmpty()) {
        painter.setPen(m_titleColor);
        painter.setFont(font());
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
}
