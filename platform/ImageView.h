#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QWidget>

class QMovie;
class QPainter;

// A picture view: shows an image scaled by its content mode, optionally clipped to
// rounded corners (a corner radius of half the side makes a circle). An animated
// picture plays while the view is shown and stands still while it is hidden.
class ImageView : public QWidget
{
    Q_OBJECT
public:
    enum ContentMode { ScaleToFill, ScaleAspectFit, ScaleAspectFill, Center };

    explicit ImageView(QWidget *parent = nullptr);
    explicit ImageView(const QImage &image, QWidget *parent = nullptr);

    // The picture shown; for an animated one, the frame shown now.
    QImage image() const { return m_image; }
    // Shows a still picture, ending any animation.
    void setImage(const QImage &image);
    // Plays encoded animated picture data (a GIF of more than one frame) from its
    // first frame, looping as the data asks. Answers false, and changes nothing, for
    // data that is not an animation.
    bool setAnimatedImageData(const QByteArray &data);
    // An animation is set and running (it is paused while the view is hidden).
    bool isAnimating() const;
    QMovie *movie() const { return m_movie; }
    ContentMode contentMode() const { return m_mode; }
    void setContentMode(ContentMode mode) { m_mode = mode; update(); }
    qreal cornerRadius() const { return m_radius; }
    void setCornerRadius(qreal radius) { m_radius = radius; update(); }
    void setBackgroundColor(const QColor &color) { m_background = color; update(); }

signals:
    void imageChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void endAnimation();

    QImage m_image;
    QMovie *m_movie = nullptr;
    ContentMode m_mode = ScaleToFill;
    qreal m_radius = 0;
    QColor m_background = Qt::transparent;
    // The last drawing, kept while nothing it depends on changes: lists repaint their
    // rows often, and a smooth scale under a rounded clip costs more than a copy.
    struct Rendered
    {
        QImage image;
        qint64 key = 0;
        QSize size;
        qreal ratio = 0;
        ContentMode mode = ScaleToFill;
        qreal radius = 0;
        QRgb background = 0;
    } m_rendered;
    void drawContent(QPainter &painter, const QRectF &bounds) const;
};
