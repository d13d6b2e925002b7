#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

// The touch events of a phone control, read from the mouse or touch events of a
// widget: down, drag inside, drag exit, drag enter, up inside, up outside, and
// cancel, when the system takes the touch away (the window loses the mouse or the
// focus, or the control is hidden while held). The widget's own handling is left
// as it is.
class ControlEvents : public QObject
{
    Q_OBJECT
public:
    // Watches `control`; the tracker belongs to it.
    explicit ControlEvents(QWidget *control);

    QWidget *control() const { return m_control; }
    bool isTracking() const { return m_tracking; }
    bool isTouchInside() const { return m_inside; }

    // The tracker of a widget, made on first use.
    static ControlEvents *of(QWidget *control);

signals:
    void touchDown();
    void touchDragInside();
    void touchDragExit();
    void touchDragEnter();
    void touchUpInside();
    void touchUpOutside();
    void touchCancel();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void press(const QPointF &local);
    void move(const QPointF &local);
    void release(const QPointF &local);
    void cancel();

    QPointer<QWidget> m_control;
    bool m_tracking = false;
    bool m_inside = false;
};
