/*
 * Slides the centre controller sideways over a left pane. open() and close() send the "will"
 * notices, set m_open and call place(), which derives the position from m_open and runs the "did"
 * notices and signal once the move is done.
 */
#include "platform/SideDrawerController.h"

#include "platform/Animations.h"
#include "platform/Gestures.h"

#include <QPropertyAnimation>
#include <QResizeEvent>

SideDrawerController::SideDrawerController(ViewController *left, ViewController *centre, QWidget *parent)
    : ViewController(parent)
    , m_left(left)
    , m_centre(centre)
{
    if (m_left) {
        m_left->setDrawer(this);
        m_left->hide();
        m_left->setParent(this);
    }
    if (m_centre) {
        m_centre->setDrawer(this);
        m_centre->setParent(this);
        // Sized before loading, so the view is built at its real size.
        m_centre->setGeometry(rect());
        m_centre->loadViewIfNeeded();
        m_centre->show();
        m_centre->raise();
        auto *right = new SwipeGestureRecognizer(m_centre, SwipeGestureRecognizer::Right);
        connect(right, &GestureRecognizer::recognized, this, [this]() {
            // open() toggles, so without the m_open test a right swipe would close an open drawer.
            if (m_canMove && !m_open)
                open();
        });
        auto *leftSwipe = new SwipeGestureRecognizer(m_centre, SwipeGestureRecognizer::Left);
        connect(leftSwipe, &GestureRecognizer::recognized, this, [this]() {
            if (m_canMove && m_open)
                close();
        });
    }
}

void SideDrawerController::open()
{
    if (!m_canMove)
        return;
    if (m_open) {
        close();
        return;
    }
    // Built once, before its first notice, so drawerWillOpen() finds a loaded view.
    if (m_left && !m_leftBuilt) {
        m_leftBuilt = true;
        m_left->setGeometry(0, 0, kLeftWidth, height());
        m_left->loadViewIfNeeded();
    }
    if (m_left)
        m_left->drawerWillOpen();
    if (m_centre)
        m_centre->drawerWillOpen();
    m_open = true;
    if (m_left) {
        m_left->show();
        // Kept beneath the centre, which uncovers it by moving.
        m_left->lower();
    }
    place(true, [this]() {
        if (m_left)
            m_left->drawerDidOpen();
        if (m_centre)
            m_centre->drawerDidOpen();
        emit opened();
    });
}

void SideDrawerController::close()
{
    // A pane that was never built gets no closing notices.
    if (m_left && m_leftBuilt)
        m_left->drawerWillClose();
    if (m_centre)
        m_centre->drawerWillClose();
    m_open = false;
    place(true, [this]() {
        if (m_left && m_leftBuilt) {
            // Hidden only after the slide, so it stays visible while being covered.
            m_left->hide();
            m_left->drawerDidClose();
        }
        if (m_centre)
            m_centre->drawerDidClose();
        emit closed();
    });
}

// Set m_open before calling. `done` runs at once when there is no centre or no animation,
// otherwise when the animation finishes.
void SideDrawerController::place(bool animated, std::function<void()> done)
{
    if (!m_centre) {
        done();
        return;
    }
    const QPoint target(m_open ? kLeftWidth : 0, 0);
    const int ms = animated ? Animations::duration(250) : 0;
    if (ms <= 0) {
        m_centre->move(target);
        done();
        return;
    }
    auto *anim = new QPropertyAnimation(m_centre, "pos", this);
    anim->setDuration(ms);
    // With no start value set, the animation begins at the centre's current position.
    anim->setEndValue(target);
    connect(anim, &QPropertyAnimation::finished, this, done);
    anim->start(QAbstractAnimation::DeleteWhenStopped);
}

void SideDrawerController::resizeEvent(QResizeEvent *event)
{
    ViewController::resizeEvent(event);
    // The centre keeps its full width when open: in a width of 400 it spans 260 to 660, running
    // past the right edge.
    if (m_centre)
        m_centre->setGeometry(m_open ? kLeftWidth : 0, 0, width(), height());
    if (m_left)
        m_left->setGeometry(0, 0, kLeftWidth, height());
}
