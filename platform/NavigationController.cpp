/*
 * Keeps a stack of child screens and moves the display from one top screen to the next. A change
 * first ends a slide still running, then rewrites the stack, emits stackChanged() and usually
 * hands the old and new top, with the screens to drop, to transition(). That switches at once or
 * starts a slide whose finished handler hides the old screen and discards it if it was dropped.
 * Stack entries are guarded pointers, so a screen deleted elsewhere falls out of viewControllers()
 * by itself.
 */
#include "platform/NavigationController.h"

#include "platform/Animations.h"
#include "platform/UiLog.h"

#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QResizeEvent>

namespace {
// A push slides the new screen in from the right; the old one moves a third aside.
constexpr int kSlideMs = 300;
}

NavigationController::NavigationController(ViewController *root, QWidget *parent)
    : ViewController(parent)
{
    if (root)
        setViewControllers({root}, false);
}

void NavigationController::adopt(ViewController *screen)
{
    // A screen new to this parent is hidden before the move and stays out of sight until
    // transition() shows it; one already here keeps its visibility.
    if (screen->parentWidget() != this) {
        screen->hide();
        screen->setParent(this);
    }
    screen->setGeometry(rect());
}

QList<ViewController *> NavigationController::viewControllers() const
{
    QList<ViewController *> screens;
    for (const auto &screen : m_stack) {
        if (screen)
            screens.append(screen);
    }
    return screens;
}

ViewController *NavigationController::topViewController() const
{
    const auto screens = viewControllers();
    return screens.isEmpty() ? nullptr : screens.last();
}

ViewController *NavigationController::visibleViewController() const
{
    ViewController *top = topViewController();
    if (!top)
        return nullptr;
    ViewController *shown = top;
    // Follows presentations to the end: if the top screen presents A and A presents B, B is
    // returned.
    while (shown->presentedViewController())
        shown = shown->presentedViewController();
    return shown;
}

void NavigationController::pushViewController(ViewController *screen, bool animated)
{
    if (!screen || viewControllers().contains(screen))
        return;
    finishTransition();
    ViewController *from = topViewController();
    adopt(screen);
    m_stack.append(screen);
    qCDebug(lcUi) << "push" << screen->metaObject()->className();
    // Listeners see the new stack while the old screen is still the one on display.
    emit stackChanged();
    transition(from, screen, animated, true, {});
}

ViewController *NavigationController::popViewControllerAnimated(bool animated)
{
    finishTransition();
    auto screens = viewControllers();
    if (screens.size() < 2)
        return nullptr;
    ViewController *from = screens.takeLast();
    m_stack.removeLast();
    qCDebug(lcUi) << "pop" << from->metaObject()->className();
    emit stackChanged();
    transition(from, screens.last(), animated, false, {from});
    // Still a valid pointer for the caller: deletion is deferred, and when the pop slides it is
    // not even scheduled until the slide ends.
    return from;
}

QList<ViewController *> NavigationController::popToViewController(ViewController *screen, bool animated)
{
    finishTransition();
    auto screens = viewControllers();
    const int index = screens.indexOf(screen);
    if (index < 0 || index == screens.size() - 1)
        return {};
    QList<ViewController *> popped = screens.mid(index + 1);
    ViewController *from = screens.last();
    m_stack.clear();
    for (int i = 0; i <= index; ++i)
        m_stack.append(screens[i]);
    emit stackChanged();
    transition(from, screen, animated, false, popped);
    return popped;
}

QList<ViewController *> NavigationController::popToRootViewControllerAnimated(bool animated)
{
    const auto screens = viewControllers();
    if (screens.isEmpty())
        return {};
    return popToViewController(screens.first(), animated);
}

void NavigationController::setViewControllers(const QList<ViewController *> &screens, bool animated)
{
    finishTransition();
    ViewController *from = topViewController();
    QList<ViewController *> discarded;
    // Collected before the stack is cleared, since afterwards the screens left out of the new list
    // could no longer be found through it.
    for (ViewController *old : viewControllers()) {
        if (!screens.contains(old))
            discarded.append(old);
    }
    m_stack.clear();
    for (ViewController *screen : screens) {
        if (!screen || viewControllers().contains(screen))
            continue;
        adopt(screen);
        m_stack.append(screen);
    }
    ViewController *to = topViewController();
    emit stackChanged();
    // The top is the same before and after, so there is nothing to slide and just the left-out
    // screens go.
    if (from == to) {
        discard(discarded);
        return;
    }
    transition(from, to, animated, true, discarded);
}

void NavigationController::transition(ViewController *from, ViewController *to, bool animated, bool forward,
                                      const QList<ViewController *> &discarded)
{
    // Screens below the top stay hidden; discarded ones other than `from` go at once.
    QList<ViewController *> rest;
    for (ViewController *screen : discarded) {
        if (screen != from)
            rest.append(screen);
    }
    discard(rest);
    for (ViewController *screen : viewControllers()) {
        if (screen != to && screen != from && screen->isVisibleTo(this))
            screen->hide();
    }
    if (!to) {
        if (from) {
            from->hide();
            if (discarded.contains(from))
                discard({from});
        }
        return;
    }
    const int ms = animated ? Animations::duration(kSlideMs) : 0;
    to->setGeometry(rect());
    if (ms <= 0 || !from || !isVisible()) {
        to->show();
        to->raise();
        if (from && from != to) {
            from->hide();
            if (discarded.contains(from))
                discard({from});
        }
        return;
    }
    const int w = width();
    auto *group = new QParallelAnimationGroup(this);
    auto *in = new QPropertyAnimation(to, "pos", group);
    in->setDuration(ms);
    // At width 390 a push brings the new screen from 390 to 0 while the old one goes from 0 to
    // -130; a pop brings the lower screen from -130 to 0 while the old one leaves to 390.
    in->setStartValue(QPoint(forward ? w : -w / 3, 0));
    in->setEndValue(QPoint(0, 0));
    auto *out = new QPropertyAnimation(from, "pos", group);
    out->setDuration(ms);
    out->setStartValue(QPoint(0, 0));
    out->setEndValue(QPoint(forward ? -w / 3 : w, 0));
    // Placed at its start before show(), so that it does not appear at its end position first.
    to->move(in->startValue().toPoint());
    to->show();
    if (forward)
        to->raise();
    else
        from->raise();
    const bool discardFrom = discarded.contains(from);
    // The old screen may be deleted elsewhere during the slide; the guard then reads null and the
    // handler does nothing.
    QPointer<ViewController> fromGuard(from);
    connect(group, &QAbstractAnimation::finished, this, [this, fromGuard, discardFrom]() {
        if (fromGuard) {
            fromGuard->hide();
            fromGuard->move(0, 0);
            if (discardFrom)
                discard({fromGuard.data()});
        }
    });
    m_running = group;
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

void NavigationController::finishTransition()
{
    // Reaching the end emits finished() synchronously, so the old screen is hidden, and discarded
    // if dropped, before the caller reads the stack.
    if (m_running) {
        // Jump to the end state so the next change starts from a settled stack.
        m_running->setCurrentTime(m_running->totalDuration());
        if (m_running)
            m_running->stop();
    }
}

void NavigationController::discard(const QList<ViewController *> &screens)
{
    for (ViewController *screen : screens) {
        if (!screen)
            continue;
        screen->hide();
        // Deferred, so a screen whose own code asked for the pop is not deleted while that code
        // still runs.
        screen->deleteLater();
    }
}

void NavigationController::resizeEvent(QResizeEvent *event)
{
    ViewController::resizeEvent(event);
    // Hidden screens are resized too, so a later pop uncovers them at the current size.
    for (ViewController *screen : viewControllers())
        screen->setGeometry(rect());
}
