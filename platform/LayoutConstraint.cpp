/*
 * Stores one number and announces it whenever it is set; leading() attaches a listener that turns
 * the number into a view's x and width.
 */
#include "platform/LayoutConstraint.h"

LayoutConstraint::LayoutConstraint(qreal constant, QObject *parent)
    : QObject(parent)
    , m_constant(constant)
{
}

LayoutConstraint *LayoutConstraint::leading(QWidget *view, int margin, QObject *parent)
{
    // Starts from where the view already is: at x 25 with margin 15 the constant is 10, and
    // setting 30 moves x to 45.
    auto *constraint = new LayoutConstraint(view->x() - margin, parent ? parent : view);
    QPointer<QWidget> guarded(view);
    connect(constraint, &LayoutConstraint::constantChanged, constraint, [guarded, margin](qreal constant) {
        if (!guarded)
            return;
        const QRect g = guarded->geometry();
        const int x = margin + qRound(constant);
        const int right = g.x() + g.width();
        guarded->setGeometry(x, g.y(), qMax(0, right - x), g.height());
    });
    return constraint;
}

void LayoutConstraint::setConstant(qreal constant)
{
    m_constant = constant;
    emit constantChanged(constant);
}
