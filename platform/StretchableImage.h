#pragma once

#include <QImage>
#include <QWidget>

class QPainter;

// Pictures stretched the phone's way: with a left cap L and a top cap T, the parts
// left of column L and above row T keep their size, as do the parts right of column
// L + 1 and below row T + 1; that one column and that one row stretch to fill. A cap
// of 0 scales the picture along that axis instead. Caps are in points.
namespace StretchableImage {
void draw(QPainter &painter, const QRectF &target, const QImage &image, qreal leftCap, qreal topCap);
}

// An image view whose picture is stretched with caps (a bubble, a card).
class StretchableImageView : public QWidget
{
    Q_OBJECT
public:
    explicit StretchableImageView(QWidget *parent = nullptr);

    // The picture by name (ImageNamed), remembered for imageName().
    void setImageNamed(const QString &name, qreal leftCap, qreal topCap);
    void setImage(const QImage &image, qreal leftCap, qreal topCap);
    QImage image() const { return m_image; }
    QString imageName() const { return m_name; }
    qreal leftCap() const { return m_leftCap; }
    qreal topCap() const { return m_topCap; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_image;
    QString m_name;
    qreal m_leftCap = 0;
    qreal m_topCap = 0;
};
