/*
 * Draws an on/off switch on top of QAbstractButton, which holds the checked state, while
 * m_position holds where the knob is drawn. A click or setOn changes the state first; slideKnob
 * then reads it and brings m_position to 0 or 1, at once or step by step, repainting as it goes.
 * paintEvent takes both the knob's place and the strength of the green from m_position.
 */
#include "platform/Switch.h"

#include "platform/Animations.h"

#include <QPainter>
#include <QResizeEvent>
#include <QVariantAnimation>

namespace {
const QColor kOnColor(76, 217, 100);
const QColor kOffBorder(229, 229, 234);
// The knob crosses the track in this time.
constexpr int kSlideMs = 200;
}

Switch::Switch(QWidget *parent)
    : QAbstractButton(parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    resize(kWidth, kHeight);
    // setChecked raises no clicked signal, which is what keeps setOn from emitting valueChanged.
    connect(this, &QAbstractButton::clicked, this, [this](bool on) {
        slideKnob(true);
        emit valueChanged(on);
    });
}

void Switch::setOn(bool on, bool animated)
{
    if (on == isChecked())
        return;
    setChecked(on);
    slideKnob(animated);
}

void Switch::slideKnob(bool animated)
{
    const qreal target = isChecked() ? 1.0 : 0.0;
    if (m_slide)
        m_slide->stop();
    const int ms = animated ? Animations::duration(kSlideMs) : 0;
    if (ms <= 0) {
        m_position = target;
        update();
        return;
    }
    m_slide = new QVariantAnimation(this);
    // Starting from the current position lets a switch flipped in mid-slide turn back without a
    // jump.
    m_slide->setStartValue(m_position);
    m_slide->setEndValue(target);
    m_slide->setDuration(ms);
    connect(m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_position = v.toReal();
        update();
    });
    m_slide->start(QAbstractAnimation::DeleteWhenStopped);
}

void Switch::resizeEvent(QResizeEvent *event)
{
    // The phone's switch keeps its own size; only the origin given is used.
    if (event->size() != QSize(kWidth, kHeight))
        resize(kWidth, kHeight);
    QAbstractButton::resizeEvent(event);
}

void Switch::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    const qreal radius = track.height() / 2;
    QColor fill = kOnColor;
    fill.setAlphaF(m_position);
    p.setPen(QPen(kOffBorder, 1.5));
    p.setBrush(Qt::white);
    p.drawRoundedRect(track, radius, radius);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(track, radius, radius);

    const qreal d = track.height() - 2;
    // At 51 x 31 the track is 49 x 29 and d is 27, so x runs from 2 (off) to 22 (on), one point
    // inside the track at either end.
    const qreal x = track.left() + 1 + m_position * (track.width() - d - 2);
    const QRectF knob(x, track.top() + 1, d, d);
    p.setBrush(QColor(0, 0, 0, 40));
    p.drawEllipse(knob.translated(0, 1));
    p.setBrush(Qt::white);
    p.drawEllipse(knob);
    if (!isEnabled()) {
        p.setBrush(QColor(255, 255, 255, 120));
        p.drawRoundedRect(track, radius, radius);
    }
}
