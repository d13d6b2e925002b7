/*
 * Gives a widget the life cycle of a screen and lets one screen cover the window with another.
 * Qt's show and hide events drive the load, appear and disappear hooks. Presenter and presented
 * point at each other: presenting is passed down the chain to the last screen, and dismissing on a
 * screen that presents nothing is passed up to its presenter. Both links change before an
 * animation starts, so they describe the coming state while it runs.
 */
#include "platform/ViewController.h"

#include "platform/Animations.h"
#include "platform/DeviceMetrics.h"
#include "platform/NavigationController.h"
#include "platform/SideDrawerController.h"

#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>
#include <QHideEvent>
#include <QShowEvent>

ViewController::ViewController(QWidget *parent)
    : QWidget(parent)
{
    resize(DeviceMetrics::screenSize().toSize());
}

ViewController::~ViewController()
{
    // A presented screen is a child of the window, not of this view, so Qt's parent ownership
    // would not delete it here.
    if (m_presented)
        delete m_presented.data();
}

void ViewController::loadViewIfNeeded()
{
    if (m_viewLoaded)
        return;
    // Set before the call, so that a viewDidLoad which leads back here does not load twice.
    m_viewLoaded = true;
    viewDidLoad();
}

void ViewController::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (event->spontaneous())
        return; // the window system restoring a window is no new appearance
    loadViewIfNeeded();
    viewWillAppear(false);
    viewDidAppear(false);
}

void ViewController::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (event->spontaneous())
        return;
    viewWillDisappear(false);
    viewDidDisappear(false);
}

SideDrawerController *ViewController::drawer() const { return m_drawer; }
void ViewController::setDrawer(SideDrawerController *drawer) { m_drawer = drawer; }

NavigationController *ViewController::navigationController() const
{
    // The search starts at the parent, so a navigation controller finds the one around it and not
    // itself.
    for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
        if (auto *nav = qobject_cast<NavigationController *>(w))
            return nav;
    }
    return nullptr;
}

void ViewController::presentViewController(ViewController *screen, bool animated, std::function<void()> completion)
{
    if (!screen)
        return;
    if (m_presented) {
        // One presentation at a time from one screen: present over the presented one.
        m_presented->presentViewController(screen, animated, std::move(completion));
        return;
    }
    QWidget *host = window();
    m_presented = screen;
    screen->m_presenting = this;
    // setParent hides a widget, so show() must follow it; raise() then puts the screen above its
    // new siblings.
    screen->setParent(host);
    screen->setGeometry(host->rect());
    screen->loadViewIfNeeded();
    screen->show();
    screen->raise();
    auto finish = [completion]() {
        if (completion)
            completion();
    };
    const int ms = animated ? Animations::duration(300) : 0;
    if (ms > 0 && screen->modalTransitionStyle() == CrossDissolve) {
        auto *fade = new QGraphicsOpacityEffect(screen);
        screen->setGraphicsEffect(fade);
        auto *anim = new QPropertyAnimation(fade, "opacity", screen);
        anim->setDuration(ms);
        anim->setStartValue(0.0);
        anim->setEndValue(1.0);
        connect(anim, &QPropertyAnimation::finished, this, [screen, finish] {
            screen->setGraphicsEffect(nullptr);
            finish();
        });
        anim->start(QAbstractAnimation::DeleteWhenStopped);
    } else if (ms > 0) {
        auto *anim = new QPropertyAnimation(screen, "pos", screen);
        anim->setDuration(ms);
        // In a window 800 high the screen slides from (0, 800) up to (0, 0).
        anim->setStartValue(QPoint(0, host->height()));
        anim->setEndValue(QPoint(0, 0));
        connect(anim, &QPropertyAnimation::finished, this, finish);
        anim->start(QAbstractAnimation::DeleteWhenStopped);
    } else {
        finish();
    }
}

void ViewController::dismissViewControllerAnimated(bool animated, std::function<void()> completion)
{
    if (!m_presented) {
        if (m_presenting)
            m_presenting->dismissViewControllerAnimated(animated, std::move(completion));
        return;
    }
    ViewController *screen = m_presented;
    // With A presenting B and B presenting C, dismissing on A removes C at once, without
    // animation, and only B is animated.
    if (screen->m_presented)
        screen->dismissViewControllerAnimated(false);
    m_presented = nullptr;
    screen->m_presenting = nullptr;
    auto finish = [screen, completion]() {
        screen->hide();
        // The screen may itself have asked for the dismissal, so its deletion waits for the event
        // loop. hide() comes first, so a visible screen gets its disappear hooks before the
        // completion runs.
        screen->deleteLater();
        if (completion)
            completion();
    };
    const int ms = animated ? Animations::duration(300) : 0;
    if (ms > 0 && screen->modalTransitionStyle() == CrossDissolve) {
        auto *fade = new QGraphicsOpacityEffect(screen);
        screen->setGraphicsEffect(fade);
        auto *anim = new QPropertyAnimation(fade, "opacity", screen);
        anim->setDuration(ms);
        anim->setStartValue(1.0);
        anim->setEndValue(0.0);
        connect(anim, &QPropertyAnimation::finished, this, finish);
        anim->start(QAbstractAnimation::DeleteWhenStopped);
    } else if (ms > 0) {
        auto *anim = new QPropertyAnimation(screen, "pos", screen);
        anim->setDuration(ms);
        // With no start value set, the slide begins at the screen's current position.
        anim->setEndValue(QPoint(0, screen->parentWidget() ? screen->parentWidget()->height() : height()));
        connect(anim, &QPropertyAnimation::finished, this, finish);
        anim->start(QAbstractAnimation::DeleteWhenStopped);
    } else {
        finish();
    }
}
