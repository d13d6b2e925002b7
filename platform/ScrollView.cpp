/*
 * Scrolls by moving one child widget to the negated offset. Drags, wheel turns, animations and
 * zooming work out a new offset and hand it to applyOffset(), which stores it, moves the content
 * and emits didScroll. Limits come from clampOffset(), which those callers apply beforehand, since
 * applyOffset() takes what it is given. Zooming changes the content size through layoutZoom() and
 * then corrects the offset, so both share the same state.
 */
#include "platform/ScrollView.h"

#include "platform/Animations.h"
#include "platform/Gestures.h"

#include <QGestureEvent>
#include <QPainter>
#include <QPinchGesture>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {
// How far past an edge a bouncing view follows the finger.
constexpr qreal kBounceReach = 80.0;
// Ctrl + wheel: the scale doubles over about two notches of a wheel (120 each).
constexpr qreal kWheelZoomBase = 1.003;
}

ScrollView::ScrollView(QWidget *parent)
    : QWidget(parent)
    , m_content(new QWidget(this))
    , m_pan(new PanGestureRecognizer(this))
{
    connect(m_pan, &GestureRecognizer::recognized, this, [this](GestureRecognizer *) {
        if (!m_scrollEnabled)
            return;
        switch (m_pan->state()) {
        case GestureRecognizer::Began:
            // An animation left running would keep writing offsets against the finger.
            if (m_animation)
                m_animation->stop();
            m_dragging = true;
            m_dragStartOffset = m_offset;
            emit willBeginDragging();
            // Began goes on into Changed so that movement already made when the pan is recognized
            // is applied at once.
            [[fallthrough]];
        case GestureRecognizer::Changed:
            // The offset is worked out from the start of the drag, not added to the last one, so
            // clamping at an edge doesn't build up an error.
            applyOffset(clampOffset(m_dragStartOffset - m_pan->translation(), m_bounces));
            break;
        case GestureRecognizer::Ended: {
            m_dragging = false;
            // Without bounce this is the nearest offset in range; it differs from m_offset only
            // when the drag ended past an edge.
            QPointF target = clampOffset(m_offset, false);
            if (m_paging && width() > 0 && height() > 0) {
                const QPointF moved = m_pan->translation();
                const bool horizontal = m_contentSize.width() > width();
                const qreal page = horizontal ? width() : height();
                const qreal start = horizontal ? m_dragStartOffset.x() : m_dragStartOffset.y();
                const qreal travel = horizontal ? -moved.x() : -moved.y();
                // The page counts from where the drag began. With a width of 320 and a start at
                // 320, index is 1; a drag 100 to the left exceeds 80, so index becomes 2 and the
                // target 640, if the content reaches that far.
                qreal index = std::round(start / page);
                // A drag of a quarter page turns the page.
                if (travel > page / 4)
                    index += 1;
                else if (travel < -page / 4)
                    index -= 1;
                const QPointF paged = horizontal ? QPointF(index * page, 0) : QPointF(0, index * page);
                target = clampOffset(paged, false);
            }
            if (!m_paging)
                target = restingOffset(target);
            // Decided before the signal, so the handler learns whether the view was about to move
            // on.
            const bool decelerate = target != m_offset;
            emit didEndDragging(decelerate);
            // A handler may have changed the inset (a pull-down header that starts loading).
            if (!m_paging)
                target = restingOffset(clampOffset(m_offset, false));
            if (target != m_offset)
                setContentOffset(target, true);
            break;
        }
        default:
            break;
        }
    });
}

void ScrollView::setContentSize(const QSizeF &size)
{
    if (m_contentSize == size)
        return;
    m_contentSize = size;
    // Content that shrank under the offset pulls the view back to its end, unless the
    // user is dragging it.
    const QPointF inRange = clampOffset(m_offset, false);
    // applyOffset() lays the content out itself, so the other branch is needed only when the
    // offset stays. Either way the layout is done before contentSizeChanged goes out.
    if (!m_dragging && inRange != m_offset)
        applyOffset(inRange);
    else
        layoutContent();
    emit contentSizeChanged();
}

QPointF ScrollView::maximumContentOffset() const
{
    return QPointF(std::max<qreal>(0, m_contentSize.width() - width()),
                   std::max<qreal>(0, m_contentSize.height() - height()));
}

QPointF ScrollView::restingOffset(const QPointF &offset) const
{
    if (m_restingStep <= 0)
        return offset;
    const QPointF max = maximumContentOffset();
    // Rounds to the nearest step, then keeps within the content. With a step of 44, 100 rests at
    // 88; 118 rounds to 132, but stops at 120 if that is the furthest offset.
    const auto rest = [this](qreal at, qreal most) {
        return std::clamp<qreal>(std::round(at / m_restingStep) * m_restingStep, 0, most);
    };
    // A negative y passes unrounded, so the view can rest in the top inset.
    return QPointF(rest(offset.x(), max.x()), offset.y() < 0 ? offset.y() : rest(offset.y(), max.y()));
}

QPointF ScrollView::clampOffset(const QPointF &offset, bool allowBounce) const
{
    const QPointF max = maximumContentOffset();
    const qreal reach = allowBounce && m_bounces ? kBounceReach : 0;
    // Along an axis only when the content is longer than the view (or, up and down,
    // when alwaysBounceVertical lets a short list follow the finger a little).
    const bool horizontal = m_contentSize.width() > width();
    const bool vertical = m_contentSize.height() > height() || (m_alwaysBounceVertical && allowBounce);
    // An axis that doesn't scroll is pinned: x to 0, y to minus the inset.
    const qreal x = horizontal ? std::clamp(offset.x(), -reach, max.x() + reach) : 0;
    const qreal y = vertical ? std::clamp(offset.y(), -m_insetTop - reach, max.y() + reach) : -m_insetTop;
    return QPointF(x, y);
}

// Only stores the inset; the offset stays put until something next clamps it.
void ScrollView::setContentInsetTop(qreal inset)
{
    m_insetTop = std::max<qreal>(0, inset);
}

void ScrollView::setContentOffset(const QPointF &offset, bool animated)
{
    setContentOffset(offset, animated, 300);
}

// The offset is not clamped here, so callers may pass one outside the content.
void ScrollView::setContentOffset(const QPointF &offset, bool animated, int durationMs)
{
    // Stopping midway doesn't emit finished, so a replaced animation sends no
    // didEndScrollingAnimation.
    if (m_animation)
        m_animation->stop();
    const int ms = animated ? Animations::duration(durationMs) : 0;
    // With nothing to animate the offset is still applied, and an animated call still gets its end
    // signal, so listeners needn't treat this case apart.
    if (ms <= 0 || offset == m_offset) {
        applyOffset(offset);
        if (animated)
            emit didEndScrollingAnimation();
        return;
    }
    auto *anim = new QVariantAnimation(this);
    anim->setDuration(ms);
    anim->setStartValue(m_offset);
    anim->setEndValue(offset);
    anim->setEasingCurve(QEasingCurve::OutCubic);
    connect(anim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { applyOffset(v.toPointF()); });
    connect(anim, &QVariantAnimation::finished, this, &ScrollView::didEndScrollingAnimation);
    m_animation = anim;
    anim->start(QAbstractAnimation::DeleteWhenStopped);
}

// The only place that writes m_offset. It emits didScroll even when the offset is unchanged.
void ScrollView::applyOffset(const QPointF &offset)
{
    m_offset = offset;
    layoutContent();
    emit didScroll();
}

int ScrollView::currentHorizontalPage() const
{
    // Half a page counts as the next one: at a width of 320, offset 479 gives 0.997 + 0.5, but
    // floor makes that 1, and 480 gives 2.
    return width() > 0 ? int(std::floor(m_offset.x() / width() + 0.5)) : 0;
}

void ScrollView::layoutContent()
{
    // The content widget is never smaller than the view, and its position is rounded to whole
    // pixels while m_offset keeps its fraction.
    const int w = int(std::ceil(std::max<qreal>(m_contentSize.width(), width())));
    const int h = int(std::ceil(std::max<qreal>(m_contentSize.height(), height())));
    m_content->setGeometry(int(std::round(-m_offset.x())), int(std::round(-m_offset.y())), w, h);
    update();
}

void ScrollView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The centring of the zoomed view depends on this widget's size, so it is redone first.
    if (m_zoomView)
        layoutZoom();
    layoutContent();
}

// Starts again at scale 1 from the view's present size, so size the view before passing it. Null
// leaves the content size as it was.
void ScrollView::setZoomingView(QWidget *view)
{
    m_zoomView = view;
    m_zoom = 1.0;
    if (!view)
        return;
    m_zoomBaseSize = view->size();
    grabGesture(Qt::PinchGesture);
    layoutZoom();
}

void ScrollView::setMinimumZoomScale(qreal scale)
{
    m_minZoom = scale;
}

void ScrollView::setMaximumZoomScale(qreal scale)
{
    m_maxZoom = scale;
}

void ScrollView::setZoomScale(qreal scale)
{
    // Turned into a factor so that zoomBy() does the clamping; without a zooming view this changes
    // nothing.
    if (m_zoom > 0)
        zoomBy(scale / m_zoom, QPointF(width() / 2.0, height() / 2.0));
}

QPointF ScrollView::zoomOrigin() const
{
    // A scaled width of 300 in an area of 400 starts at 50; one of 500 starts at 0 and scrolls
    // instead.
    const QSizeF scaled = m_zoomBaseSize * m_zoom;
    return QPointF(std::max<qreal>(0, (width() - scaled.width()) / 2),
                   std::max<qreal>(0, (height() - scaled.height()) / 2));
}

void ScrollView::layoutZoom()
{
    const QSizeF scaled = m_zoomBaseSize * m_zoom;
    const QPointF origin = zoomOrigin();
    m_zoomView->setGeometry(QRectF(origin, scaled).toRect());
    // May itself pull the offset into range and emit didScroll, before zoomBy() sets the final
    // offset.
    setContentSize(scaled);
}

void ScrollView::zoomBy(qreal factor, const QPointF &anchor)
{
    if (!m_zoomView || factor <= 0 || m_zoomBaseSize.isEmpty())
        return;
    // Ordered here because std::clamp needs low <= high, and the two limits are set separately.
    const qreal low = std::min(m_minZoom, m_maxZoom);
    const qreal scale = std::clamp(m_zoom * factor, low, std::max(m_minZoom, m_maxZoom));
    if (qFuzzyCompare(scale, m_zoom))
        return;
    // The point of the unscaled view under the anchor stays under it.
    const QPointF point = (anchor + m_offset - zoomOrigin()) / m_zoom;
    // The point above had to be taken at the old scale. With no centring, anchor 100 and offset 50
    // give point 150; doubling the scale puts it at 300, so the offset becomes 200.
    m_zoom = scale;
    layoutZoom();
    applyOffset(clampOffset(point * m_zoom + zoomOrigin() - anchor, false));
    emit didZoom();
}

bool ScrollView::event(QEvent *event)
{
    if (event->type() == QEvent::Gesture && m_zoomView) {
        auto *gestures = static_cast<QGestureEvent *>(event);
        if (auto *pinch = static_cast<QPinchGesture *>(gestures->gesture(Qt::PinchGesture))) {
            // scaleFactor() is the change since the last update, so it multiplies the current
            // scale. The centre arrives in screen coordinates.
            if (pinch->changeFlags() & QPinchGesture::ScaleFactorChanged)
                zoomBy(pinch->scaleFactor(), mapFromGlobal(pinch->centerPoint().toPoint()));
            gestures->accept(pinch);
            return true;
        }
    }
    return QWidget::event(event);
}

void ScrollView::wheelEvent(QWheelEvent *event)
{
    if (m_zoomView && (event->modifiers() & Qt::ControlModifier)) {
        // One notch of 120 gives 1.003^120, about 1.43; turning back gives the inverse.
        zoomBy(std::pow(kWheelZoomBase, event->angleDelta().y()), event->position());
        event->accept();
        return;
    }
    if (!m_scrollEnabled) {
        event->ignore();
        return;
    }
    // Without pixel deltas a notch of 120 moves 30 points.
    const QPoint delta = event->pixelDelta().isNull() ? event->angleDelta() / 4 : event->pixelDelta();
    const QPointF before = m_offset;
    QPointF next = m_offset - QPointF(delta);
    // Content that scrolls only sideways follows an ordinary vertical wheel.
    if (m_contentSize.width() > width() && m_contentSize.height() <= height() && delta.x() == 0)
        next = QPointF(m_offset.x() - delta.y(), m_offset.y());
    if (m_restingStep > 0) {
        // A turn moves on by whole steps, at least one.
        const auto stepped = [this](qreal from, qreal to) {
            if (to == from)
                return to;
            // With a step of 100, a move of 30 rounds to 0 steps and is raised to 1; a move of 160
            // gives 2.
            const qreal steps = std::max<qreal>(1, std::round(std::abs(to - from) / m_restingStep));
            return from + (to > from ? steps : -steps) * m_restingStep;
        };
        // Rounded again because the start may lie off a step, as at a content end between two
        // steps.
        next = restingOffset(QPointF(stepped(before.x(), next.x()), stepped(before.y(), next.y())));
    }
    applyOffset(clampOffset(next, false));
    // At an edge the event is left to the parent, so an enclosing scroller can take over.
    if (m_offset == before)
        event->ignore();
    else
        event->accept();
}
