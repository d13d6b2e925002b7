/*
 * Feeds the application's mouse and touch input to gesture recognisers. A single dispatcher
 * filters events on the application object, picks at each press the recognisers whose view holds
 * the touched widget, and sends the later moves and the release to those alone. The base class
 * records the positions and then calls the pressed, moved and released hooks, where each kind of
 * gesture decides its state. setState turns Began, Changed and Ended into the recognized signal.
 * Recognisers register when constructed and leave when destroyed.
 */
#include "platform/Gestures.h"

#include <QApplication>
#include <QList>
#include <QMouseEvent>
#include <QTouchEvent>

#include <cmath>

namespace {

// Sees every mouse and touch event of the application once and hands it to the
// recognisers whose view holds the widget that received it.
class GestureDispatcher : public QObject
{
public:
    static GestureDispatcher &instance()
    {
        // Never deleted, so a recogniser destroyed late in shutdown can still call remove().
        static auto *dispatcher = new GestureDispatcher;
        return *dispatcher;
    }

    void add(GestureRecognizer *r)
    {
        // Needs a running QApplication. If the list empties and fills again, Qt moves the
        // installed filter instead of adding a second one.
        if (m_all.isEmpty())
            qApp->installEventFilter(this);
        m_all.append(r);
    }
    void remove(GestureRecognizer *r)
    {
        m_all.removeAll(r);
        m_active.removeAll(r);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Lets the release sent from handle() reach its widget without being treated as input for
        // the recognisers.
        if (m_sendingCancel)
            return false;
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseMove:
        case QEvent::MouseButtonRelease: {
            auto *me = static_cast<QMouseEvent *>(event);
            // Qt can synthesize mouse events from a touch; taking them during that touch would run
            // the same gesture twice.
            if (me->source() != Qt::MouseEventNotSynthesized && m_touchSeen)
                return false; // the touch itself was handled
            if (event->type() != QEvent::MouseMove && me->button() != Qt::LeftButton)
                return false;
            return handle(watched, event, me->globalPosition(), me->timestamp());
        }
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd: {
            auto *te = static_cast<QTouchEvent *>(event);
            if (te->points().isEmpty())
                return false;
            m_touchSeen = true;
            return handle(watched, event, te->points().first().globalPosition(), te->timestamp());
        }
        default:
            return false;
        }
    }

private:
    bool handle(QObject *watched, QEvent *event, const QPointF &global, quint64 stamp)
    {
        // The application filter also sees events addressed to window objects. They are dropped
        // before the signature is stored, or the widget's own delivery could pass for a repeat.
        auto *target = qobject_cast<QWidget *>(watched);
        if (!target)
            return false;
        // An ignored event travels up to the parents: count it once.
        const Signature sig{event->type(), stamp, global};
        if (sig == m_last)
            return false;
        m_last = sig;
        const auto type = event->type();
        if (type == QEvent::MouseButtonPress || type == QEvent::TouchBegin) {
            // Clears what a press without a release may have left behind.
            m_active.clear();
            for (GestureRecognizer *r : m_all) {
                QWidget *view = r->view();
                // The choice made here holds for the whole gesture: disabling a recogniser later
                // does not take it out. The touch filter is asked last, so it runs only for
                // enabled recognisers whose visible view holds the widget.
                if (r->isEnabled() && view && view->isVisible()
                    && (view == target || view->isAncestorOf(target)) && r->shouldReceiveTouch(target))
                    m_active.append(r);
            }
            const auto active = m_active;
            for (GestureRecognizer *r : active)
                r->handlePress(global);
            return false;
        }
        if (type == QEvent::MouseMove || type == QEvent::TouchUpdate) {
            const auto active = m_active;
            for (GestureRecognizer *r : active)
                r->handleMove(global);
            return false;
        }
        // Release.
        bool hold = false;
        // Slots run by the releases may delete recognisers, so the loops walk a copy and look each
        // one up in m_all before using it.
        const auto active = m_active;
        m_active.clear();
        // Asked before any release is handed on, because handleRelease moves a long press or pan
        // to Ended, and holdsTouches() is then false.
        for (GestureRecognizer *r : active) {
            if (m_all.contains(r) && r->holdsTouches())
                hold = true;
        }
        for (GestureRecognizer *r : active) {
            if (m_all.contains(r))
                r->handleRelease(global);
        }
        if (type == QEvent::TouchEnd)
            m_touchSeen = false;
        if (hold && type == QEvent::MouseButtonRelease) {
            // The view under the gesture gets a release far outside itself: it lets go
            // without taking it as a click.
            m_sendingCancel = true;
            const QPointF away(-100000, -100000);
            QMouseEvent cancel(QEvent::MouseButtonRelease, away, away, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(target, &cancel);
            m_sendingCancel = false;
            // Returning true keeps the real release from the widget, which has just had the
            // far-off one instead.
            return true;
        }
        return false;
    }

    struct Signature
    {
        QEvent::Type type = QEvent::None;
        quint64 stamp = 0;
        QPointF global;
        bool operator==(const Signature &o) const { return type == o.type && stamp == o.stamp && global == o.global; }
    };

    QList<GestureRecognizer *> m_all;
    QList<GestureRecognizer *> m_active;
    Signature m_last;
    bool m_touchSeen = false;
    bool m_sendingCancel = false;
};

} // namespace

GestureRecognizer::GestureRecognizer(QWidget *view)
    : QObject(view)
    , m_view(view)
{
    GestureDispatcher::instance().add(this);
}

GestureRecognizer::~GestureRecognizer()
{
    GestureDispatcher::instance().remove(this);
}

QPointF GestureRecognizer::locationInView(const QWidget *in) const
{
    // With no widget given and the view already destroyed, the global position is returned
    // unchanged.
    const QWidget *target = in ? in : m_view.data();
    return target ? target->mapFromGlobal(m_currentGlobal) : m_currentGlobal;
}

void GestureRecognizer::handlePress(const QPointF &global)
{
    m_pressed = true;
    m_startGlobal = m_currentGlobal = global;
    // Clears the previous gesture's result before the hook runs; long press and pan can begin only
    // from Possible.
    m_state = Possible;
    pressed();
}

void GestureRecognizer::handleMove(const QPointF &global)
{
    if (!m_pressed)
        return;
    m_currentGlobal = global;
    moved();
}

void GestureRecognizer::handleRelease(const QPointF &global)
{
    if (!m_pressed)
        return;
    m_currentGlobal = global;
    // Cleared before the hook, so a second release without a new press is ignored.
    m_pressed = false;
    released();
}

void GestureRecognizer::setState(State state)
{
    m_state = state;
    // Other states change silently, so a listener hears nothing of a gesture that failed.
    if (state == Began || state == Changed || state == Ended)
        emit recognized(this);
}

void TapGestureRecognizer::pressed() {}

void TapGestureRecognizer::released()
{
    const QPointF d = currentGlobal() - startGlobal();
    // Only the press and release points count, not the path or the time between. An offset of (6,
    // 8) is exactly 10 and still a tap; (8, 8) is about 11.3 and fails.
    setState(std::hypot(d.x(), d.y()) <= kSlop ? Ended : Failed);
}

void SwipeGestureRecognizer::pressed() {}

void SwipeGestureRecognizer::released()
{
    const QPointF d = currentGlobal() - startGlobal();
    // "along" is positive when the travel goes the wanted way. For Left, an offset of (-80, 30)
    // gives along 80 and a sideways limit of 48, so it passes; (-60, 40) has a limit of 36 and
    // fails.
    qreal along = 0, across = 0;
    switch (m_direction) {
    case Right: along = d.x(); across = d.y(); break;
    case Left: along = -d.x(); across = d.y(); break;
    case Down: along = d.y(); across = d.x(); break;
    case Up: along = -d.y(); across = d.x(); break;
    }
    // A swipe travels mostly along its direction.
    setState(along >= kMinDistance && std::abs(across) <= along * 0.6 ? Ended : Failed);
}

LongPressGestureRecognizer::LongPressGestureRecognizer(QWidget *view, double minimumPressDuration)
    : GestureRecognizer(view)
    , m_minimum(minimumPressDuration)
{
    setCancelsTouchesInView(true);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this]() {
        // The test keeps the timer from starting a gesture that was released or has failed
        // meanwhile.
        if (isPressed() && state() == Possible)
            setState(Began);
    });
}

void LongPressGestureRecognizer::pressed()
{
    // Seconds become whole milliseconds, so 0.5 waits 500. A changed duration applies from the
    // next press.
    m_timer.start(int(m_minimum * 1000));
}

void LongPressGestureRecognizer::moved()
{
    const QPointF d = currentGlobal() - startGlobal();
    // Drifting too far before the timer fires ends the attempt. After Began there is no limit, and
    // each move is reported as Changed.
    if (state() == Possible && std::hypot(d.x(), d.y()) > kSlop) {
        m_timer.stop();
        setState(Failed);
    } else if (state() == Began || state() == Changed) {
        setState(Changed);
    }
}

void LongPressGestureRecognizer::released()
{
    m_timer.stop();
    if (state() == Began || state() == Changed)
        setState(Ended);
    else
        setState(Failed);
}

PanGestureRecognizer::PanGestureRecognizer(QWidget *view)
    : GestureRecognizer(view)
{
    setCancelsTouchesInView(true);
}

void PanGestureRecognizer::pressed()
{
    // Move times are measured from the press, which is why m_lastMs restarts at 0.
    m_clock.start();
    m_lastGlobal = startGlobal();
    m_lastMs = 0;
    m_velocity = {};
}

void PanGestureRecognizer::moved()
{
    const qint64 now = m_clock.elapsed();
    // Two moves within the same millisecond keep the earlier velocity, which avoids dividing by
    // zero. Otherwise 12 points in 16 ms give 750 points per second.
    if (now > m_lastMs)
        m_velocity = (currentGlobal() - m_lastGlobal) * (1000.0 / double(now - m_lastMs));
    m_lastGlobal = currentGlobal();
    m_lastMs = now;
    const QPointF d = translation();
    if (state() == Possible) {
        // translation() still counts from the press, so a pan that begins after 12 points reports
        // 12, not 2.
        if (std::hypot(d.x(), d.y()) > kSlop)
            setState(Began);
    } else if (state() == Began || state() == Changed) {
        setState(Changed);
    }
}

void PanGestureRecognizer::released()
{
    // Velocity is not recomputed here, so a listener at Ended reads the speed of the last move.
    if (state() == Began || state() == Changed)
        setState(Ended);
    else
        setState(Failed);
}
