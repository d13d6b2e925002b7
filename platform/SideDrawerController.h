#pragma once

#include "platform/ViewController.h"

#include <QPointer>

class SwipeGestureRecognizer;

// A side-drawer container: a left pane under a centre screen that slides right to
// uncover it. Both children get the back-reference drawer() and the four notices
// (will/did open, will/did close). The centre is built at once; the left pane only
// when the drawer first opens. open() and the user's swipes work only while canMove
// is on, which is off when a drawer is made; close() always runs.
class SideDrawerController : public ViewController
{
    Q_OBJECT
public:
    // The left pane's width when open.
    static constexpr int kLeftWidth = 260;

    SideDrawerController(ViewController *left, ViewController *centre, QWidget *parent = nullptr);

    ViewController *leftViewController() const { return m_left; }
    ViewController *centerViewController() const { return m_centre; }

    bool canMove() const { return m_canMove; }
    void setCanMove(bool canMove) { m_canMove = canMove; }
    bool isOpen() const { return m_open; }

    // Opens the left pane, or closes it when already open; nothing while canMove is off.
    void open();
    // Closes the left pane (the closing step runs even when it is closed).
    void close();

signals:
    void opened();
    void closed();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void place(bool animated, std::function<void()> done);

    QPointer<ViewController> m_left;
    QPointer<ViewController> m_centre;
    bool m_canMove = false;
    bool m_open = false;
    bool m_leftBuilt = false;
};
