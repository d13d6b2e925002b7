/*
 * Paints a still picture or a playing animation, scaled by the chosen mode, with an optional
 * background and rounded corners. Both kinds end up in m_image: setImage stores the picture, and
 * the movie's frame handler stores each frame as it comes. paintEvent draws a finished rendering
 * kept in m_rendered and redoes it through drawContent when something it depends on has changed.
 * Showing and hiding the view runs and pauses the movie.
 */
#include "platform/ImageView.h"

#include <QBuffer>
#include <QMovie>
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
    // Must go first, or the old movie's next frame would overwrite the new picture.
    endAnimation();
    m_image = image;
    update();
    emit imageChanged();
}

bool ImageView::setAnimatedImageData(const QByteArray &data)
{
    auto *buffer = new QBuffer;
    buffer->setData(data);
    buffer->open(QIODevice::ReadOnly);
    auto *movie = new QMovie(buffer);
    buffer->setParent(movie);
    // The movie is tried out before the current picture is touched, so data that is invalid or
    // reports fewer than two frames leaves the view as it was. The buffer is the movie's child and
    // goes with it.
    if (!movie->isValid() || movie->frameCount() < 2) {
        delete movie;
        return false;
    }
    endAnimation();
    movie->setParent(this);
    m_movie = movie;
    // Connected before the movie moves, because both start() and jumpToFrame(0) deliver a frame
    // through this handler.
    connect(movie, &QMovie::frameChanged, this, [this, movie] {
        m_image = movie->currentImage();
        update();
    });
    if (isVisible())
        movie->start();
    else
        movie->jumpToFrame(0); // the first frame stands until the view is shown
    emit imageChanged();
    return true;
}

bool ImageView::isAnimating() const
{
    return m_movie && m_movie->state() == QMovie::Running;
}

void ImageView::endAnimation()
{
    if (!m_movie)
        return;
    m_movie->disconnect(this);
    m_movie->stop();
    m_movie->deleteLater();
    m_movie = nullptr;
}

void ImageView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_movie)
        return;
    if (m_movie->state() == QMovie::Paused)
        m_movie->setPaused(false);
    else if (m_movie->state() == QMovie::NotRunning)
        m_movie->start();
}

void ImageView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // A picture nobody sees costs no decoding and no repaints.
    if (m_movie && m_movie->state() == QMovie::Running)
        m_movie->setPaused(true);
}

void ImageView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const qreal ratio = devicePixelRatioF();
    Rendered &r = m_rendered;
    // Each value that drawContent reads must be compared here and stored below, or a change to it
    // would leave the old rendering on screen. A 100x50 view at ratio 1.5 gets a canvas of 150x75
    // pixels.
    if (r.image.isNull() || r.key != m_image.cacheKey() || r.size != size() || r.ratio != ratio || r.mode != m_mode
        || r.radius != m_radius || r.background != m_background.rgba()) {
        QImage canvas(size() * ratio, QImage::Format_ARGB32_Premultiplied);
        canvas.setDevicePixelRatio(ratio);
        canvas.fill(Qt::transparent);
        QPainter offscreen(&canvas);
        drawContent(offscreen, QRectF(rect()));
        offscreen.end();
        r = Rendered{canvas, m_image.cacheKey(), size(), ratio, m_mode, m_radius, m_background.rgba()};
    }
    if (!r.image.isNull())
        painter.drawImage(QPointF(0, 0), r.image);
}

void ImageView::drawContent(QPainter &painter, const QRectF &bounds) const
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Set before the background and the picture are drawn, so the rounded corners cut both.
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
    // A 200x100 picture in a 100x100 view is fitted to 100x50 at (0, 25), or fills it as 200x100
    // at (-50, 0) with the sides cut off.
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
