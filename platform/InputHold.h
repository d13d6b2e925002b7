#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

// Holds the user's input away from a widget and everything inside it, for as long as the
// hold lives: the keys (also a shortcut the focused control would take) and, when asked,
// the mouse, the wheel and touches. The controls under it keep their focus and get the
// keys again once the hold ends. Windows of their own (a dialog) stay reachable.
class InputHold : public QObject
{
public:
    enum Kinds { Keys = 1, Pointer = 2, All = Keys | Pointer };

    explicit InputHold(QWidget *over, Kinds kinds = Keys, QObject *parent = nullptr);
    ~InputHold() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool covers(const QObject *target) const;

    QPointer<QWidget> m_over;
    Kinds m_kinds;
};
