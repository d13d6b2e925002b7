/*
 * Keeps a normal and a held-down picture, each with its own caps, and paints one of them under the
 * centred title. Pictures given by name are fetched in loadNamedBackground, which runs when a name
 * is set and again on a resize if the button's size matters to them. An empty background name
 * marks a picture handed over as an image, which reloading must leave alone.
 */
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
    // The reload skips an empty name, so the old picture has to be dropped here.
    if (name.isEmpty())
        m_background = QImage();
    m_backgroundName = name;
    m_leftCap = leftCap;
    m_topCap = topCap;
    loadNamedBackground();
}

void PictureButton::setHighlightedBackgroundImageNamed(const QString &name, qreal leftCap, qreal topCap)
{
    m_highlightedName = name;
    m_highlightedLeftCap = leftCap;
    m_highlightedTopCap = topCap;
    loadNamedBackground();
}

void PictureButton::loadNamedBackground()
{
    const auto load = [this](const QString &name, qreal leftCap, qreal topCap) {
        if (name.isEmpty())
            return QImage();
        // With caps the picture is stretched while painting, so its own size is wanted; a button
        // without a size gives nothing to render at.
        if (leftCap > 0 || topCap > 0 || size().isEmpty())
            return ImageNamed::image(name);
        // Scaled to the button: render it at that size for a sharp picture.
        QImage image = ImageNamed::image(name, QSizeF(size()));
        // When no picture comes back for that size, the one at its own size is used.
        return image.isNull() ? ImageNamed::image(name) : image;
    };
    // The held picture can only be set by name, so an empty name simply clears it.
    m_highlighted = load(m_highlightedName, m_highlightedLeftCap, m_highlightedTopCap);
    // A picture given as an image (no name) stays as it is.
    if (!m_backgroundName.isEmpty())
        m_background = load(m_backgroundName, m_leftCap, m_topCap);
    update();
}

void PictureButton::setBackgroundImage(const QImage &image, qreal leftCap, qreal topCap)
{
    m_background = image;
    // Otherwise the next reload would put the named picture back over this image.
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
    // Takes the larger of each dimension: a title of 40 x 16 over a picture of 30 x 30 gives 40 x
    // 30.
    return text.expandedTo(m_background.deviceIndependentSize().toSize());
}

void PictureButton::resizeEvent(QResizeEvent *event)
{
    QAbstractButton::resizeEvent(event);
    // Only a named picture without caps depends on the button's size; one such picture is enough
    // to reload both.
    if ((!m_backgroundName.isEmpty() && m_leftCap <= 0 && m_topCap <= 0)
        || (!m_highlightedName.isEmpty() && m_highlightedLeftCap <= 0 && m_highlightedTopCap <= 0))
        loadNamedBackground();
}

void PictureButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isDown() && !m_highlighted.isNull()) {
        StretchableImage::draw(painter, rect(), m_highlighted, m_highlightedLeftCap, m_highlightedTopCap);
    } else {
        StretchableImage::draw(painter, rect(), m_background, m_leftCap, m_topCap);
        if (isDown()) // the pressed look: the picture darkened a little
            painter.fillRect(rect(), QColor(0, 0, 0, 40));
    }
    if (!text().isEmpty()) {
        painter.setPen(m_titleColor);
        painter.setFont(font());
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
}
