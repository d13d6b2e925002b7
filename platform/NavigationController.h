#pragma once

#include "platform/ViewController.h"

#include <QList>
#include <QPointer>

class QAbstractAnimation;

// The navigation stack: holds screens, shows the top one over the whole of its own
// area, and drives their lifecycle. Screens on the stack belong to it; a popped or
// replaced screen is deleted once control returns to the event loop. An animated
// change slides the screens sideways; it finishes at once when animations are off
// (tests), and a new change finishes a running one first. No bar is drawn: screens
// draw their own title bars.
class NavigationController : public ViewController
{
    Q_OBJECT
public:
    explicit NavigationController(ViewController *root = nullptr, QWidget *parent = nullptr);

    void pushViewController(ViewController *screen, bool animated);
    // Pops the top screen and returns it (deleted later); nothing when only the root is left.
    ViewController *popViewControllerAnimated(bool animated);
    QList<ViewController *> popToRootViewControllerAnimated(bool animated);
    QList<ViewController *> popToViewController(ViewController *screen, bool animated);
    // "Make these the only screens": the last one is shown.
    void setViewControllers(const QList<ViewController *> &screens, bool animated);

    QList<ViewController *> viewControllers() const;
    ViewController *topViewController() const;
    // The screen the user sees: a screen presented over the top one, or the top one.
    ViewController *visibleViewController() const;

signals:
    void stackChanged();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void transition(ViewController *from, ViewController *to, bool animated, bool forward,
                    const QList<ViewController *> &discarded);
    void discard(const QList<ViewController *> &screens);
    void finishTransition();
    void adopt(ViewController *screen);

    QList<QPointer<ViewController>> m_stack;
    QPointer<QAbstractAnimation> m_running;
};
