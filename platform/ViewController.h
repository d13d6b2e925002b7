#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class NavigationController;
class SideDrawerController;

// A screen: a widget placed with absolute geometry in points, sized to the device
// screen. Its lifecycle follows what the user can see:
//   viewDidLoad                      once, before the screen is first shown (or on loadViewIfNeeded);
//   viewWillAppear, viewDidAppear    each time it becomes shown: pushed or uncovered on its
//                                    stack, its tab chosen, its window shown;
//   viewWillDisappear, viewDidDisappear  each time it stops being shown.
// A screen presented modally lies over its presenter, which stays shown (no calls).
// A screen is its own view ("the screen's view" is the widget itself).
class ViewController : public QWidget
{
    Q_OBJECT
public:
    explicit ViewController(QWidget *parent = nullptr);
    ~ViewController() override;

    void loadViewIfNeeded();
    bool isViewLoaded() const { return m_viewLoaded; }

    // The navigation stack that holds this screen, or the one holding its container
    // (a drawer's pane and centre answer their drawer's stack); nullptr when none.
    NavigationController *navigationController() const;
    // The side-drawer container that holds this screen as its left pane or centre.
    SideDrawerController *drawer() const;
    void setDrawer(SideDrawerController *drawer);

    // How a presented screen comes and goes: sliding up from the bottom, or fading in.
    enum ModalTransitionStyle { CoverVertical, CrossDissolve };
    ModalTransitionStyle modalTransitionStyle() const { return m_transitionStyle; }
    void setModalTransitionStyle(ModalTransitionStyle style) { m_transitionStyle = style; }

    // Modal presentation over the whole window of this screen; the presented screen
    // belongs to the presenter until it is dismissed (then it is deleted).
    void presentViewController(ViewController *screen, bool animated, std::function<void()> completion = {});
    // Dismisses the screen this one presented, or this screen when it was presented.
    void dismissViewControllerAnimated(bool animated, std::function<void()> completion = {});
    ViewController *presentedViewController() const { return m_presented; }
    ViewController *presentingViewController() const { return m_presenting; }

    // Lifecycle steps; containers call them, screens override them (call the base).
    virtual void viewDidLoad() {}
    virtual void viewWillAppear(bool animated) { Q_UNUSED(animated) }
    virtual void viewDidAppear(bool animated) { Q_UNUSED(animated) }
    virtual void viewWillDisappear(bool animated) { Q_UNUSED(animated) }
    virtual void viewDidDisappear(bool animated) { Q_UNUSED(animated) }

    // Notices of the side drawer to its pane and centre.
    virtual void drawerWillOpen() {}
    virtual void drawerDidOpen() {}
    virtual void drawerWillClose() {}
    virtual void drawerDidClose() {}

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    bool m_viewLoaded = false;
    ModalTransitionStyle m_transitionStyle = CoverVertical;
    QPointer<SideDrawerController> m_drawer;
    QPointer<ViewController> m_presented;
    QPointer<ViewController> m_presenting;
};
