#include "platform/TagSphereView.h"

#include "platform/Gestures.h"

#include <QGraphicsOpacityEffect>
#include <QQuaternion>

#include <algorithm>
#include <cmath>

namespace {
// The turning's axis until a drag gives another: mostly upright, a little tilted so
// the tags also pass over the poles.
const QVector3D kStartAxis = QVector3D(0.25f, 1.0f, 0.0f).normalized();
// Opacity steps smaller than this are not worth a repaint.
constexpr qreal kOpacityStep = 0.01;
}

TagSphereView::TagSphereView(QWidget *parent)
    : QWidget(parent)
    , m_axis(kStartAxis)
{
    m_timer.setInterval(kFrameMs);
    connect(&m_timer, &QTimer::timeout, this, &TagSphereView::rotateStep);
    m_pan = new PanGestureRecognizer(this);
    // A drag that starts on a tag belongs to the tag.
    m_pan->setShouldReceiveTouch([this](QWidget *touched) { return !isInsideTag(touched); });
    connect(m_pan, &GestureRecognizer::recognized, this, [this] { followDrag(); });
}

QList<QVector3D> TagSphereView::spread(int count)
{
    QList<QVector3D> points;
    points.reserve(count);
    // Equal steps in height and the golden angle around: every point has the same
    // share of the surface, and no two meet.
    const double golden = M_PI * (3.0 - std::sqrt(5.0));
    for (int i = 0; i < count; ++i) {
        const double y = 1.0 - (2.0 * i + 1.0) / count;
        const double ring = std::sqrt(std::max(0.0, 1.0 - y * y));
        const double theta = golden * i;
        points.append(QVector3D(float(ring * std::cos(theta)), float(y), float(ring * std::sin(theta))));
    }
    return points;
}

void TagSphereView::setCloudTags(const QList<QWidget *> &tags)
{
    for (const Tag &old : std::as_const(m_tags))
        if (old.view && !tags.contains(old.view.data()))
            delete old.view.data();
    m_tags.clear();
    m_stackOrder.clear();
    const QList<QVector3D> points = spread(int(tags.size()));
    for (int i = 0; i < tags.size(); ++i) {
        QWidget *view = tags.at(i);
        if (!view)
            continue;
        Tag tag;
        tag.view = view;
        tag.unit = points.at(i);
        tag.baseSize = view->testAttribute(Qt::WA_Resized) ? view->size() : view->sizeHint();
        view->setParent(this);
        view->setGraphicsEffect(new QGraphicsOpacityEffect(view));
        view->show();
        m_tags.append(tag);
    }
    layoutTags();
}

QList<QWidget *> TagSphereView::tags() const
{
    QList<QWidget *> views;
    for (const Tag &tag : m_tags)
        if (tag.view)
            views.append(tag.view);
    return views;
}

void TagSphereView::timerStart()
{
    m_wanted = true;
    if (isVisible())
        m_timer.start();
}

void TagSphereView::timerStop()
{
    m_wanted = false;
    m_timer.stop();
}

qreal TagSphereView::radius() const
{
    int largest = 0;
    for (const Tag &tag : m_tags)
        largest = std::max({largest, tag.baseSize.width(), tag.baseSize.height()});
    return std::max(0.0, (std::min(width(), height()) - largest) / 2.0);
}

QVector3D TagSphereView::tagPoint(int index) const
{
    if (index < 0 || index >= m_tags.size())
        return QVector3D();
    return m_tags.at(index).unit * float(radius());
}

void TagSphereView::setTagScale(QWidget *view, qreal scale)
{
    for (Tag &tag : m_tags) {
        if (tag.view == view) {
            tag.scale = scale;
            placeTag(tag);
            return;
        }
    }
}

qreal TagSphereView::tagScale(QWidget *view) const
{
    for (const Tag &tag : m_tags)
        if (tag.view == view)
            return tag.scale;
    return 1.0;
}

void TagSphereView::rotateStep()
{
    rotate(m_axis, kDegreesPerFrame);
}

void TagSphereView::rotate(const QVector3D &axis, qreal degrees)
{
    if (axis.isNull() || m_tags.isEmpty())
        return;
    const QQuaternion turn = QQuaternion::fromAxisAndAngle(axis.normalized(), float(degrees));
    for (Tag &tag : m_tags)
        // Renormalised so that thousands of small turns do not drift off the sphere.
        tag.unit = turn.rotatedVector(tag.unit).normalized();
    layoutTags();
}

void TagSphereView::layoutTags()
{
    for (const Tag &tag : std::as_const(m_tags))
        placeTag(tag);
    restack();
}

void TagSphereView::placeTag(const Tag &tag)
{
    if (!tag.view)
        return;
    const qreal r = radius();
    const qreal depth = (tag.unit.z() + 1.0) / 2.0; // 0 far side, 1 near side
    const qreal scale = (kFarScale + (1.0 - kFarScale) * depth) * tag.scale;
    const QSizeF size(tag.baseSize.width() * scale, tag.baseSize.height() * scale);
    // Upwards on the sphere is upwards on the screen.
    const QPointF centre(width() / 2.0 + tag.unit.x() * r, height() / 2.0 - tag.unit.y() * r);
    const QRectF frame(centre.x() - size.width() / 2, centre.y() - size.height() / 2, size.width(), size.height());
    tag.view->setGeometry(frame.toRect());
    if (auto *effect = qobject_cast<QGraphicsOpacityEffect *>(tag.view->graphicsEffect())) {
        const qreal opacity = kFarOpacity + (1.0 - kFarOpacity) * depth;
        if (std::abs(effect->opacity() - opacity) >= kOpacityStep)
            effect->setOpacity(opacity);
    }
}

void TagSphereView::restack()
{
    // Far tags first, then the sphere's other views (at its middle), then near tags.
    QList<const Tag *> sorted;
    for (const Tag &tag : std::as_const(m_tags))
        if (tag.view)
            sorted.append(&tag);
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Tag *a, const Tag *b) { return a->unit.z() < b->unit.z(); });
    QList<QWidget *> order;
    for (const Tag *tag : std::as_const(sorted))
        if (tag->unit.z() < 0)
            order.append(tag->view);
    const QList<QWidget *> tagViews = tags();
    for (QObject *child : children()) {
        auto *widget = qobject_cast<QWidget *>(child);
        if (widget && !tagViews.contains(widget))
            order.append(widget);
    }
    for (const Tag *tag : std::as_const(sorted))
        if (tag->unit.z() >= 0)
            order.append(tag->view);
    if (order == m_stackOrder)
        return;
    m_stackOrder = order;
    for (QWidget *widget : std::as_const(order))
        widget->raise();
}

bool TagSphereView::isInsideTag(QWidget *widget) const
{
    for (const Tag &tag : m_tags)
        if (tag.view && (widget == tag.view || tag.view->isAncestorOf(widget)))
            return true;
    return false;
}

void TagSphereView::followDrag()
{
    switch (m_pan->state()) {
    case GestureRecognizer::Began:
        m_lastTranslation = QPointF();
        m_timer.stop();
        [[fallthrough]];
    case GestureRecognizer::Changed: {
        const QPointF step = m_pan->translation() - m_lastTranslation;
        m_lastTranslation = m_pan->translation();
        const qreal length = std::hypot(step.x(), step.y());
        if (length <= 0)
            break;
        // A move to the right turns the near side right (about the upright axis), a
        // move down turns it down (about the level axis); the near side keeps under
        // the finger.
        const QVector3D axis(float(step.y()), float(step.x()), 0.0f);
        const qreal r = std::max<qreal>(radius(), 1.0);
        m_axis = axis.normalized();
        rotate(m_axis, qRadiansToDegrees(length / r));
        break;
    }
    case GestureRecognizer::Ended:
    case GestureRecognizer::Cancelled:
        if (m_wanted && isVisible())
            m_timer.start();
        break;
    default:
        break;
    }
}

void TagSphereView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutTags();
}

void TagSphereView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_wanted)
        m_timer.start();
}

void TagSphereView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Nothing turns while nobody sees it.
    m_timer.stop();
}
