#include "platform/ImageView.h"

#include <QPainter>
#include <QPainterPath>

ImageView::ImageView(QWidget *parent)
    : QWidget(parent)
{
}

ImageView::ImageView(const QImage &image, QWidget *parent)
    : QWidget(parent)
    , m_image(image)
{
}

void ImageView::setImage(const QImage &image)
{
    m_image = image;
    update();
    emit imageChanged();
}

void ImageView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF bounds = rect();
    if (m_radius > 0) {
        QPainterPath clip;
        clip.addRoundedRect(bounds, m_radius, m_radius);
        painter.setClipPath(clip);
    }
    if (m_background.alpha() > 0)
        painter.fillRect(bounds, m_background);
    if (m_image.isNull())
        return;
    const QSizeF natural = m_image.deviceIndependentSize();
    QRectF target = bounds;
    switch (m_mode) {
    case ScaleToFill:
        break;
    case ScaleAspectFit:
    case ScaleAspectFill: {
        QSizeF size = natural.scaled(bounds.size(), m_mode == ScaleAspectFit ? Qt::KeepAspectRatio
                                                                             : Qt::KeepAspectRatioByExpanding);
        target = QRectF(QPointF(0, 0), size);
        target.moveCenter(bounds.center());
        break;
    }
    case Center:
        target = QRectF(QPointF(0, 0), natural);
        target.moveCenter(bounds.center());
        break;
    }
    painter.drawImage(target, m_image);
}
