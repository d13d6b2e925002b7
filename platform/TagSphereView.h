#pragma once

#include <QHash>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <QVector3D>
#include <QWidget>

class PanGestureRecognizer;

// A cloud of views (the tags) on a turning sphere. The tags are spread evenly over
// the sphere and projected onto the view: a tag on the near side is drawn larger,
// fully opaque and above the others, one on the far side smaller and faint. The
// sphere turns on its own about sixty times a second while it is shown; a drag on
// the view (not on a tag) turns it with the finger, and the turning then goes on in
// the drag's direction. The tags stay ordinary views: their touches are their own.
class TagSphereView : public QWidget
{
    Q_OBJECT
public:
    // Near side at full size, the far side at half.
    static constexpr qreal kFarScale = 0.5;
    static constexpr qreal kFarOpacity = 0.3;
    // About sixty frames a second.
    static constexpr int kFrameMs = 16;
    // A turn in about ten seconds at that rate.
    static constexpr qreal kDegreesPerFrame = 0.6;

    explicit TagSphereView(QWidget *parent = nullptr);

    // The views become the tags (children of the sphere), in this order, each keeping
    // its present size as its size on the near side. Earlier tags are deleted.
    void setCloudTags(const QList<QWidget *> &tags);
    QList<QWidget *> tags() const;

    // Starts and stops the turning; a stopped sphere keeps every tag where it is.
    void timerStart();
    void timerStop();
    // Whether the sphere turns now (it was started and is shown).
    bool isRotating() const { return m_timer.isActive(); }

    // The sphere's radius: as large as the view allows with the tags inside it.
    qreal radius() const;
    // Where tag `index` is on the sphere, before projection: |point| == radius().
    QVector3D tagPoint(int index) const;
    // A tag's own scale on top of its depth's (1 by default): a pressed tag can grow.
    void setTagScale(QWidget *tag, qreal scale);
    qreal tagScale(QWidget *tag) const;

    // Turns the sphere by one frame about its present axis.
    void rotateStep();
    // Turns every tag by the angle (degrees) about the axis through the centre.
    void rotate(const QVector3D &axis, qreal degrees);
    QVector3D rotationAxis() const { return m_axis; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    struct Tag
    {
        QPointer<QWidget> view;
        QVector3D unit; // on the unit sphere
        QSize baseSize;
        qreal scale = 1.0;
    };
    // Evenly spread points on the unit sphere (a golden-angle spiral).
    static QList<QVector3D> spread(int count);
    void layoutTags();
    void placeTag(const Tag &tag);
    void restack();
    void followDrag();
    bool isInsideTag(QWidget *widget) const;

    QList<Tag> m_tags;
    QList<QWidget *> m_stackOrder;
    QVector3D m_axis;
    QTimer m_timer;
    bool m_wanted = false;
    PanGestureRecognizer *m_pan = nullptr;
    QPointF m_lastTranslation;
};
