#pragma once

#include <QColor>
#include <QImage>
#include <QWidget>

// A picture view: shows an image scaled by its content mode, optionally clipped to
// rounded corners (a corner radius of half the side makes a circle).
class ImageView : public QWidget
{
    Q_OBJECT
public:
    enum ContentMode { ScaleToFill, ScaleAspectFit, ScaleAspectFill, Center };

    explicit ImageView(QWidget *parent = nullptr);
    explicit ImageView(const QImage &image, QWidget *parent = nullptr);

    QImage image() const { return m_image; }
    void setImage(const QImage &image);
    ContentMode contentMode() const { return m_mode; }
    void setContentMode(ContentMode mode) { m_mode = mode; update(); }
    qreal cornerRadius() const { return m_radius; }
    void setCornerRadius(qreal radius) { m_radius = radius; update(); }
    void setBackgroundColor(const QColor &color) { m_background = color; update(); }

signals:
    void imageChanged();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_image;
    ContentMode m_mode = ScaleToFill;
    qreal m_radius = 0;
    QColor m_background = Qt::transparent;
};
