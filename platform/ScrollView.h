#pragma once

#include <QPointF>
#include <QPointer>
#include <QSizeF>
#include <QWidget>

#include <algorithm>

class PanGestureRecognizer;
class QVariantAnimation;

// A scrolling area in the phone's manner: children go into contentView(), placed in
// content coordinates; contentSize bounds the scrolling; contentOffset is the content
// point at the top-left corner. Dragging (mouse or touch) and the wheel scroll it;
// with paging on, a drag ends on a whole page (the view's width or height).
// With a zooming view, a pinch or Ctrl + wheel scales that view between the minimum
// and maximum zoom scales about the point under the fingers or the pointer; the
// content size follows, and a view smaller than the area is centred in it.
class ScrollView : public QWidget
{
    Q_OBJECT
public:
    explicit ScrollView(QWidget *parent = nullptr);

    QWidget *contentView() const { return m_content; }

    QSizeF contentSize() const { return m_contentSize; }
    void setContentSize(const QSizeF &size);
    QPointF contentOffset() const { return m_offset; }
    // Animated offsets take 0.3 s (none when animations are off); didScroll follows each step.
    void setContentOffset(const QPointF &offset, bool animated = false);
    void setContentOffset(const QPointF &offset, bool animated, int durationMs);
    QPointF maximumContentOffset() const;

    // Offsets the view comes to rest on, after a drag or a turn of the wheel: whole steps
    // of this many points (0, the default: anywhere). A content whose end lies on a step
    // rests on a step at either end.
    qreal restingStep() const { return m_restingStep; }
    void setRestingStep(qreal step) { m_restingStep = std::max<qreal>(0, step); }

    bool isPagingEnabled() const { return m_paging; }
    void setPagingEnabled(bool on) { m_paging = on; }
    bool isScrollEnabled() const { return m_scrollEnabled; }
    void setScrollEnabled(bool on) { m_scrollEnabled = on; }
    bool bounces() const { return m_bounces; }
    void setAlwaysBounceVertical(bool on) { m_alwaysBounceVertical = on; }
    void setBounces(bool on) { m_bounces = on; }
    // Whether scroll indicators are wanted (kept for the screens; none is drawn).
    void setShowsHorizontalScrollIndicator(bool on) { m_hIndicator = on; update(); }
    void setShowsVerticalScrollIndicator(bool on) { m_vIndicator = on; update(); }
    bool showsHorizontalScrollIndicator() const { return m_hIndicator; }
    bool showsVerticalScrollIndicator() const { return m_vIndicator; }
    bool isDragging() const { return m_dragging; }
    // The drag that scrolls the view; owners may follow it too.
    PanGestureRecognizer *panGestureRecognizer() const { return m_pan; }
    // Room above the content that the view may rest in (a pull-down header that is
    // loading keeps itself in sight this way); the offset may then go down to -inset.
    qreal contentInsetTop() const { return m_insetTop; }
    void setContentInsetTop(qreal inset);

    // Whole pages across: floor(offset.x / width + 0.5).
    int currentHorizontalPage() const;

    // The view that zooms, a child of contentView(); its size at scale 1 is its size
    // when given. None (the default) turns zooming off.
    void setZoomingView(QWidget *view);
    QWidget *zoomingView() const { return m_zoomView; }
    qreal minimumZoomScale() const { return m_minZoom; }
    void setMinimumZoomScale(qreal scale);
    qreal maximumZoomScale() const { return m_maxZoom; }
    void setMaximumZoomScale(qreal scale);
    qreal zoomScale() const { return m_zoom; }
    // Clamped to the minimum and maximum; zooms about the centre of the area.
    void setZoomScale(qreal scale);
    // Multiplies the scale (clamped), keeping the content under `anchor` (a point of
    // this view) where it is.
    void zoomBy(qreal factor, const QPointF &anchor);

signals:
    void didScroll();
    void contentSizeChanged();
    void willBeginDragging();
    // The user let go; `decelerate` when the view still moves to a page or an edge.
    void didEndDragging(bool decelerate);
    void didEndScrollingAnimation();
    void didZoom();

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void applyOffset(const QPointF &offset);
    // Offsets the user may drag to: within the content, or a little beyond when bouncing.
    QPointF clampOffset(const QPointF &offset, bool allowBounce) const;

private:
    void layoutContent();
    // Where the zooming view sits in the content at the current scale.
    QPointF zoomOrigin() const;
    void layoutZoom();
    // The offset nearest `offset` that is a whole resting step on each axis that scrolls,
    // within the content; `offset` itself without a step.
    QPointF restingOffset(const QPointF &offset) const;

    QWidget *m_content;
    PanGestureRecognizer *m_pan;
    QPointer<QVariantAnimation> m_animation;
    QSizeF m_contentSize;
    QPointF m_offset;
    QPointF m_dragStartOffset;
    bool m_paging = false;
    qreal m_restingStep = 0;
    bool m_scrollEnabled = true;
    bool m_bounces = true;
    bool m_alwaysBounceVertical = false;
    bool m_hIndicator = true;
    bool m_vIndicator = true;
    bool m_dragging = false;
    QPointer<QWidget> m_zoomView;
    QSizeF m_zoomBaseSize;
    qreal m_minZoom = 1.0;
    qreal m_maxZoom = 1.0;
    qreal m_zoom = 1.0;
    qreal m_insetTop = 0;
};
