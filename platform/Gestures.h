#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>

// Gesture recognisers in the phone's manner: each watches one view and every view
// inside it (a press on a button inside the view counts), from mouse or touch
// events, without taking the events away from the views under it, except that a
// recogniser with cancelsTouchesInView that has begun (a long press, a pan) keeps
// the release from the view under it so no click follows.
class GestureRecognizer : public QObject
{
    Q_OBJECT
public:
    enum State { Possible, Began, Changed, Ended, Cancelled, Failed };

    explicit GestureRecognizer(QWidget *view);
    ~GestureRecognizer() override;

    QWidget *view() const { return m_view; }
    State state() const { return m_state; }
    // Where the gesture is, in the coordinates of `in` (the recogniser's view by default).
    QPointF locationInView(const QWidget *in = nullptr) const;
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled) { m_enabled = enabled; }
    bool cancelsTouchesInView() const { return m_cancelsTouches; }
    void setCancelsTouchesInView(bool cancels) { m_cancelsTouches = cancels; }
    // Asked at each press with the widget the press landed on (the view or one inside
    // it); a recogniser that answers false sits this touch out.
    using TouchFilter = std::function<bool(QWidget *touched)>;
    void setShouldReceiveTouch(TouchFilter filter) { m_shouldReceive = std::move(filter); }
    bool shouldReceiveTouch(QWidget *touched) const { return !m_shouldReceive || m_shouldReceive(touched); }

    // Called by the dispatcher with positions in global coordinates.
    void handlePress(const QPointF &global);
    void handleMove(const QPointF &global);
    void handleRelease(const QPointF &global);
    bool holdsTouches() const { return m_cancelsTouches && (m_state == Began || m_state == Changed); }

signals:
    // A discrete gesture (tap, swipe) once it is recognised; a continuous one (long
    // press, pan) at each state change: Began, Changed, Ended.
    void recognized(GestureRecognizer *recognizer);

protected:
    virtual void pressed() {}
    virtual void moved() {}
    virtual void released() {}
    void setState(State state);
    QPointF startGlobal() const { return m_startGlobal; }
    QPointF currentGlobal() const { return m_currentGlobal; }
    bool isPressed() const { return m_pressed; }
    // Movement allowed before a press stops being a tap or long press.
    static constexpr qreal kSlop = 10.0;

private:
    QPointer<QWidget> m_view;
    State m_state = Possible;
    bool m_enabled = true;
    bool m_cancelsTouches = false;
    bool m_pressed = false;
    TouchFilter m_shouldReceive;
    QPointF m_startGlobal;
    QPointF m_currentGlobal;
};

class TapGestureRecognizer : public GestureRecognizer
{
    Q_OBJECT
public:
    explicit TapGestureRecognizer(QWidget *view) : GestureRecognizer(view) {}

protected:
    void pressed() override;
    void released() override;
};

class SwipeGestureRecognizer : public GestureRecognizer
{
    Q_OBJECT
public:
    enum Direction { Right, Left, Up, Down };
    SwipeGestureRecognizer(QWidget *view, Direction direction)
        : GestureRecognizer(view), m_direction(direction) {}
    Direction direction() const { return m_direction; }
    // Travel along the direction that makes a swipe.
    static constexpr qreal kMinDistance = 50.0;

protected:
    void pressed() override;
    void released() override;

private:
    Direction m_direction;
};

class LongPressGestureRecognizer : public GestureRecognizer
{
    Q_OBJECT
public:
    explicit LongPressGestureRecognizer(QWidget *view, double minimumPressDuration = 1.0);
    double minimumPressDuration() const { return m_minimum; }
    void setMinimumPressDuration(double seconds) { m_minimum = seconds; }

protected:
    void pressed() override;
    void moved() override;
    void released() override;

private:
    double m_minimum;
    QTimer m_timer;
};

class PanGestureRecognizer : public GestureRecognizer
{
    Q_OBJECT
public:
    explicit PanGestureRecognizer(QWidget *view);
    // Travel since the press, in points.
    QPointF translation() const { return currentGlobal() - startGlobal(); }
    // Points per second over the last move.
    QPointF velocity() const { return m_velocity; }

protected:
    void pressed() override;
    void moved() override;
    void released() override;

private:
    QElapsedTimer m_clock;
    QPointF m_lastGlobal;
    qint64 m_lastMs = 0;
    QPointF m_velocity;
};
