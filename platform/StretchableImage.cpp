#include "platform/StretchableImage.h"

#include "platform/ImageNamed.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// The three source spans along one axis and the three target spans they fill.
struct Spans
{
    qreal src[4];
    qreal dst[4];
};

Spans spans(qreal natural, qreal cap, qreal target)
{
    if (cap <= 0 || cap + 1 > natural)
        return {{0, 0, natural, natural}, {0, 0, target, target}};
    const qreal far = natural - cap - 1;
    qreal head = cap;
    qreal tail = far;
    if (head + tail > target) {
        // Too small for the caps: they shrink alike and nothing stretches.
        const qreal f = target / (head + tail);
        head *= f;
        tail *= f;
    }
    return {{0, cap, cap + 1, natural}, {0, head, target - tail, target}};
}

} // namespace

void StretchableImage::draw(QPainter &painter, const QRectF &target, const QImage &image, qreal leftCap, qreal topCap)
{
    if (image.isNull() || target.isEmpty())
        return;
    const QSizeF natural = image.deviceIndependentSize();
    const qreal scale = image.devicePixelRatio();
    const Spans h = spans(natural.width(), leftCap, target.width());
    const Spans v = spans(natural.height(), topCap, target.height());
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            // Pieces meet on whole points: an edge inside a point is drawn half covered
            // on both sides and shows as a faint seam across the picture.
            const qreal left = std::round(target.left() + h.dst[col]);
            const qreal right = std::round(target.left() + h.dst[col + 1]);
            const qreal top = std::round(target.top() + v.dst[row]);
            const qreal bottom = std::round(target.top() + v.dst[row + 1]);
            const QRectF dst(left, top, right - left, bottom - top);
            const QRectF src(h.src[col] * scale, v.src[row] * scale, (h.src[col + 1] - h.src[col]) * scale,
                (v.src[row + 1] - v.src[row]) * scale);
            if (dst.width() <= 0 || dst.height() <= 0 || src.width() <= 0 || src.height() <= 0)
                continue;
            painter.drawImage(dst, image, src);
        }
    }
}

StretchableImageView::StretchableImageView(QWidget *parent)
    : QWidget(parent)
{ }

void StretchableImageView::setImageNamed(const QString &name, qreal leftCap, qreal topCap)
{
    setImage(ImageNamed::image(name), leftCap, topCap);
    m_name = name;
}

void StretchableImageView::setImage(const QImage &image, qreal leftCap, qreal topCap)
{
    m_image = image;
    m_name.clear();
    m_leftCap = leftCap;
    m_topCap = topCap;
    update();
}

void StretchableImageView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    StretchableImage::draw(painter, rect(), m_image, m_leftCap, m_topCap);
}
