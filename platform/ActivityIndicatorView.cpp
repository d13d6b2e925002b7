/*
 * Draws the spinner from one number, the current step, which a timer advances. Starting and
 * stopping set the animating flag and the visibility together, while the show and hide events run
 * the timer only when the widget can be seen. A spinner hidden along with its parent therefore
 * goes on by itself when it is shown again.
 */
#include "platform/ActivityIndicatorView.h"

#include <QPainter>

#include <cmath>

namespace {
// A twelfth of a turn every 80 ms: one turn a second.
constexpr int kStepMs = 80;
constexpr int kSpokes = 12;
} // namespace

ActivityIndicatorView::ActivityIndicatorView(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_timer.setInterval(kStepMs);
    connect(&m_timer, &QTimer::timeout, this, [this]() {
        m_step = (m_step + 1) % kSpokes;
        update();
    });
    QWidget::hide();
}

void ActivityIndicatorView::startAnimating()
{
    m_animating = true;
    show();
    m_timer.start();
}

void ActivityIndicatorView::stopAnimating()
{
    // Cleared so that a later show event does not start the timer again.
    m_animating = false;
    m_timer.stop();
    hide();
}

void ActivityIndicatorView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_animating)
        m_timer.start();
}

void ActivityIndicatorView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_timer.stop(); // no work while nobody sees it
}

void ActivityIndicatorView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal side = std::min(width(), height());
    painter.translate(width() / 2.0, height() / 2.0);
    QPen pen(QColor(128, 128, 128));
    pen.setWidthF(std::max<qreal>(1.5, side / 10));
    pen.setCapStyle(Qt::RoundCap);
    for (int i = 0; i < kSpokes; ++i) {
        QColor color = pen.color();
        // The spoke at the current step is darkest; the others fade behind it.
        const int age = (m_step - i + kSpokes) % kSpokes;
        // At step 2, spoke 1 has age 1 and alpha 0.93, while spoke 3, next in turn, has age 11 and
        // the faintest alpha, 0.23.
        color.setAlphaF(1.0 - age * 0.07);
        pen.setColor(color);
        painter.setPen(pen);
        painter.save();
        painter.rotate(i * 360.0 / kSpokes);
        painter.drawLine(QPointF(0, -side * 0.22), QPointF(0, -side * 0.45));
        painter.restore();
    }
}
