#pragma once

#include <QImage>
#include <QPointF>
#include <QPointer>
#include <QWidget>

// A short notice: a dark rounded box with an optional picture above a text, put in
// a view at a given centre, shown for a duration, then faded out over the fade time
// and removed from the view. It lets touches through to the view under it. A window
// shows one notice at a time: a new one takes the place of any other, and of a progress
// overlay still fading out of the window.
class NoticeOverlay : public QWidget
{
    Q_OBJECT
public:
    struct Options
    {
        QString imageName;        // none when empty
        qreal width = -1;         // box width (wider where a run of the text would not fit); < 0 fits the text
        double duration = 1.0;    // seconds shown
        double fadeSeconds = 0.5; // the presentation's animation speed
        // The part of the view the box stays inside, moved no more than it must (a tab
        // screen's bar covers the bottom of its view); empty: the whole view.
        QRectF within;
    };

    // Shows a notice centred at `centre` (view coordinates) and returns it; it removes
    // itself when done.
    static NoticeOverlay *show(QWidget *view, const QString &text, const QPointF &centre, const Options &options);
    // The notices now in the view.
    static QList<NoticeOverlay *> noticesInView(QWidget *view);

    QString text() const { return m_text; }
    QString imageName() const { return m_imageName; }

signals:
    void removed();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    NoticeOverlay(QWidget *view, const QString &text, const Options &options);
    void finish();
    // Out of the view at once.
    void remove();

    QString m_text;
    QString m_imageName;
    QImage m_image;
    QFont m_font;
    qreal m_opacity = 1.0;
    double m_fade = 0.5;
    bool m_removed = false;
};
