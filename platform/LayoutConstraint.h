#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

// One number that places a view, in the manner of a layout constraint: screens set
// its constant, and whoever owns the views applies it. leading() makes one that
// applies itself: the view's x is the margin plus the constant, and moving it keeps
// the view's right edge where it was, so an indented label gives up width rather
// than running past its cell. Cells whose views depend on each other (a title placed
// after a head image) connect constantChanged to their own layout instead.
class LayoutConstraint : public QObject
{
    Q_OBJECT
public:
    explicit LayoutConstraint(qreal constant, QObject *parent = nullptr);

    // The view's leading edge after the margin, applied at once on each change.
    static LayoutConstraint *leading(QWidget *view, int margin, QObject *parent = nullptr);

    qreal constant() const { return m_constant; }
    void setConstant(qreal constant);

signals:
    void constantChanged(qreal constant);

private:
    qreal m_constant = 0;
};
