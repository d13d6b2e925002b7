#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QImage>

// A button drawn only by its pictures and title, without any frame of its own (the
// phone's "custom" button): the background picture fills the button, stretched with
// caps (StretchableImage) or scaled when the caps are 0, and the title is centred.
class PictureButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit PictureButton(QWidget *parent = nullptr);

    // The background by name (ImageNamed); a vector picture is rendered at the
    // button's size. An empty name removes it.
    void setBackgroundImageNamed(const QString &name, qreal leftCap = 0, qreal topCap = 0);
    void setBackgroundImage(const QImage &image, qreal leftCap = 0, qreal topCap = 0);
    // The picture shown while the button is held (with the same caps rule); without
    // one the background darkens a little instead.
    void setHighlightedBackgroundImageNamed(const QString &name, qreal leftCap = 0, qreal topCap = 0);
    QString highlightedBackgroundImageName() const { return m_highlightedName; }
    QImage backgroundImage() const { return m_background; }
    QString backgroundImageName() const { return m_backgroundName; }
    void setTitleColor(const QColor &color);
    QColor titleColor() const { return m_titleColor; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void loadNamedBackground();

    QImage m_background;
    QString m_backgroundName;
    qreal m_leftCap = 0;
    qreal m_topCap = 0;
    QImage m_highlighted;
    QString m_highlightedName;
    qreal m_highlightedLeftCap = 0;
    qreal m_highlightedTopCap = 0;
    QColor m_titleColor = Qt::white;
};
