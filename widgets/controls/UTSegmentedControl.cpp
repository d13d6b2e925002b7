/*
 * Lays out one button per title in a scroll view and keeps exactly one checked. Taps and selection
 * from code meet in one method, which checks the button, scrolls the strip when there are five or
 * more segments, moves the underline if one was supplied, and tells the delegate. A button's tag
 * less the base is its index, so tags and list positions must stay in step.
 */
#include "widgets/controls/UTSegmentedControl.h"

#include "platform/Animations.h"
#include "platform/ColorExtension.h"
#include "platform/DeviceMetrics.h"
#include "platform/ScrollView.h"
#include "platform/ViewTags.h"

#include <QPropertyAnimation>
#include <QTimer>

#include <algorithm>

namespace {
// The least width of a segment, and the unit in which the scroll offset for the last two segments
// is counted.
constexpr qreal kMinSegment = 62;
constexpr int kHeight = 44;
}

UTSegmentedControl::UTSegmentedControl(qreal originY, const QStringList &titles, UTSegmentedControlDelegate *delegate,
                                       QWidget *parent)
    : QWidget(parent)
    , m_delegate(delegate)
{
    const qreal W = DeviceMetrics::screenSize().width();
    const int n = titles.size();
    setGeometry(0, int(originY), int(W), kHeight);
    // A QWidget subclass needs this attribute for its style sheet background to be painted.
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("UTSegmentedControl { background: white; }"));

    // No titles: an empty strip (a width over zero segments would have no meaning).
    qreal s = n > 0 ? std::max(W / n, kMinSegment) : kMinSegment;
    // An even share above the minimum is replaced by half the width. At 375 wide, 2 titles get
    // 187.5 each, while 7 titles (53.6 each) are raised to 62 and make content 434 wide.
    if (s > kMinSegment)
        s = W / 2;

    m_scrollView = new ScrollView(this);
    m_scrollView->setGeometry(rect());
    m_scrollView->setShowsHorizontalScrollIndicator(false);
    m_scrollView->setContentSize(QSizeF(s * n, kHeight));

    const QString normal = ColorExtension::colorWithHex(0x808080).name();
    const QString selected = ColorExtension::colorWithHex(0xff630e).name();
    for (int i = 0; i < n; ++i) {
        auto *button = new QPushButton(titles[i]);
        button->setCheckable(true);
        // One point less than the segment leaves a column free for the divider: with segments of
        // 62, the first button covers 0 to 60, the divider sits at 61 and the next button starts
        // at 62.
        button->setGeometry(int(s * i), 0, int(s - 1), kHeight);
        button->setStyleSheet(QStringLiteral("QPushButton { background: white; border: none; color: %1; font-size: 15px; }"
                                             " QPushButton:checked { color: %2; }")
                                  .arg(normal, selected));
        ViewTags::setTag(button, kButtonTagBase + i);
        // Uses clicked, not toggled, because the handler itself calls setChecked on the buttons
        // and would otherwise be entered again.
        connect(button, &QPushButton::clicked, this, [this, button]() { segmentedControlChange(button); });
        if (i == 0) {
            auto *divider = new QWidget(m_scrollView->contentView());
            divider->setAttribute(Qt::WA_StyledBackground, true);
            divider->setStyleSheet(QStringLiteral("background: %1;").arg(ColorExtension::colorWithHex(0xdcdcdc).name()));
            divider->setGeometry(button->geometry().right() + 1, 0, 1, kHeight);
            // Checking from code emits no clicked, so the delegate is not told of this initial
            // selection.
            button->setChecked(true);
        }
        button->setParent(m_scrollView->contentView());
        m_array4Btn.append(button);
    }
}

void UTSegmentedControl::segmentedControlChange(QPushButton *button)
{
    if (!button)
        return;
    const int i = ViewTags::tag(button) - kButtonTagBase;
    const int n = m_array4Btn.size();
    // Tapping the selected segment has just unchecked it; this pass checks it again, so a
    // selection always remains.
    for (QPushButton *other : std::as_const(m_array4Btn))
        other->setChecked(other == button);
    QRect target;
    if (m_bottomLineView) {
        const QRect current = m_bottomLineView->geometry();
        // Only x changes, to 5 points inside the button; the owner's y, width and height are kept.
        target = QRect(button->geometry().x() + 5, current.y(), current.width(), current.height());
    }
    if (n >= 5) {
        // With 7 segments of 62, indexes 0 and 1 scroll to 0, index 3 to 186 - 93 = 93, and
        // indexes 5 and 6 to (7 - 4) * 62 = 186.
        qreal x = 0;
        if (i >= 2 && n > i + 2)
            x = button->geometry().x() - 93;
        else if (i + 2 >= n)
            x = (n - 4) * kMinSegment;
        m_scrollView->setContentOffset(QPointF(x, 0), true, 300);
        // The underline follows once the strip has scrolled (0.3 s).
        QPointer<UTSegmentedControl> self(this);
        const int wait = Animations::duration(300);
        if (wait > 0)
            QTimer::singleShot(wait, this, [self, target]() { if (self) self->moveUnderline(target); });
        else
            moveUnderline(target);
    } else {
        moveUnderline(target);
    }
    // Called at once, without waiting for the scroll or the underline, and also when the segment
    // was already selected.
    if (m_delegate)
        m_delegate->hySegmentedControlSelectAtIndex(i);
}

void UTSegmentedControl::moveUnderline(const QRect &target)
{
    if (!m_bottomLineView)
        return;
    const int ms = Animations::duration(200);
    if (ms <= 0) {
        m_bottomLineView->setGeometry(target);
        return;
    }
    // No start value is set, so the move begins from wherever the underline is now.
    auto *anim = new QPropertyAnimation(m_bottomLineView, "geometry", this);
    anim->setDuration(ms);
    anim->setEndValue(target);
    anim->start(QAbstractAnimation::DeleteWhenStopped);
}

void UTSegmentedControl::changeSegmentedControlWithIndex(int index)
{
    if (index < 0 || index >= m_array4Btn.size())
        return;
    segmentedControlChange(m_array4Btn[index]);
}
