/*
 * Shows pages in a sideways paging scroll view under a strip of tab buttons and keeps the two in
 * step. The first layout asks the data source for the pages and builds the buttons; the selected
 * tab is held in m_tabButtonTag as the first tab tag plus its index. A tap goes to
 * selectTopButton, which slides the marker and, when that ends, moves the pages and tells the
 * delegate. A swipe takes the same road from the other end: it sets m_isRootScroll so that the
 * pages are not moved again. With pull-down rows on, tabs also open and close a row between strip
 * and pages.
 */
#include "widgets/controls/SlideSwitchView.h"

#include "platform/Animations.h"
#include "platform/Gestures.h"
#include "platform/ImageNamed.h"
#include "platform/ImageView.h"
#include "platform/ScrollView.h"
#include "platform/StretchableImage.h"
#include "platform/ViewController.h"
#include "platform/ViewTags.h"
#include "widgets/controls/TopScrollView.h"

#include <QPainter>
#include <QPropertyAnimation>
#include <QResizeEvent>

#include <cmath>

namespace {
const QColor kTabBackground(236, 235, 243);
const QColor kTabTitle(Qt::lightGray);
const QColor kTabTitleSelected(255, 135, 30);
constexpr int kTabFontPixels = 16;
// Tab pictures keep their ends and stretch in between.
constexpr qreal kTabPictureCap = 12;
// Marks the animations animateFrame starts, so that it can find and stop its own on a later call.
const char *const kFrameAnimation = "frameAnimation";

// The picture names' first part for the tab at this index; none past the third.
QString tabPicturePart(int index, bool pullDowns)
{
    static const QStringList plain = {QStringLiteral("message_left_"), QStringLiteral("message_middle_"),
                                      QStringLiteral("message_right_")};
    static const QStringList pulled = {QStringLiteral("left_"), QStringLiteral("middle_"), QStringLiteral("right_")};
    // value() gives an empty string for an index outside the list, which the callers take as no
    // picture.
    return (pullDowns ? pulled : plain).value(index);
}

// An edge at a fractional point, on the pixel grid, so that neighbours meet exactly.
int edge(qreal x)
{
    // Rounding shared edges instead of widths leaves no gap and no overlap between neighbours.
    return int(std::lround(x));
}
}

// ---- tab button -------------------------------------------------------------------

SlideSwitchView::TabButton::TabButton(QWidget *parent)
    : QAbstractButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    QFont f = font();
    f.setPixelSize(kTabFontPixels);
    setFont(f);
}

// Only changes the look. It emits no clicked signal, so code can mark a tab without starting
// selectTopButton again.
void SlideSwitchView::TabButton::setSelected(bool selected)
{
    m_selected = selected;
    update();
}

void SlideSwitchView::TabButton::setBackgroundImages(const QString &normal, const QString &selected)
{
    m_normalImage = normal;
    m_selectedImage = selected;
    update();
}

void SlideSwitchView::TabButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.fillRect(rect(), kTabBackground);
    // The picture is drawn over the plain background and the title over both, so a tab without a
    // picture name still shows its title on the tab colour.
    const QString picture = m_selected ? m_selectedImage : m_normalImage;
    if (!picture.isEmpty())
        StretchableImage::draw(painter, rect(), ImageNamed::image(picture), kTabPictureCap, 0);
    painter.setPen(m_selected ? kTabTitleSelected : kTabTitle);
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, text());
}

// ---- slide switch view --------------------------------------------------------------

SlideSwitchView::SlideSwitchView(QWidget *parent)
    : QWidget(parent)
{
}

// Created on first use, so callers need not care about order. They should go through this method,
// since m_rootScrollView is null until then.
ScrollView *SlideSwitchView::rootScrollView()
{
    if (m_rootScrollView)
        return m_rootScrollView;
    m_rootScrollView = new ScrollView(this);
    m_rootScrollView->setGeometry(0, kStripHeight, width(), std::max(0, height() - kStripHeight));
    m_rootScrollView->setPagingEnabled(true);
    m_rootScrollView->setBounces(false);
    m_rootScrollView->setShowsHorizontalScrollIndicator(false);
    m_rootScrollView->setShowsVerticalScrollIndicator(false);
    connect(m_rootScrollView->panGestureRecognizer(), &GestureRecognizer::recognized, this,
            [this](GestureRecognizer *pan) { rootScrollViewHandlePan(static_cast<PanGestureRecognizer *>(pan)); });
    connect(m_rootScrollView, &ScrollView::didEndDragging, this, [this](bool decelerate) {
        // If the drag ends with a glide, the page is known only once the glide stops, and the flag
        // keeps waiting for that. Without a glide the pages already rest and the tab is updated
        // now.
        m_rootDragging = decelerate;
        if (!decelerate)
            rootScrollViewDidEndDecelerating();
    });
    connect(m_rootScrollView, &ScrollView::didEndScrollingAnimation, this, [this] {
        // Only the glide that follows a drag; moves made in code are not swipes.
        if (!m_rootDragging)
            return;
        m_rootDragging = false;
        rootScrollViewDidEndDecelerating();
    });
    m_rootScrollView->show();
    return m_rootScrollView;
}

// Created on first use like the page area. Paging is off, so the strip can stop at any offset, not
// just at full widths.
TopScrollView *SlideSwitchView::topScrollView()
{
    if (m_topScrollView)
        return m_topScrollView;
    m_topScrollView = new TopScrollView(this);
    m_topScrollView->setGeometry(0, 0, width(), kStripHeight);
    m_topScrollView->setPagingEnabled(false);
    m_topScrollView->setShowsHorizontalScrollIndicator(false);
    m_topScrollView->setShowsVerticalScrollIndicator(false);
    m_topScrollView->show();
    return m_topScrollView;
}

void SlideSwitchView::setRightButton(QAbstractButton *button)
{
    // The previous button is found by tag and deleted, so the argument must not be the button
    // already set. The lookup may return this view itself if it carries the same tag, hence the
    // second test.
    if (QWidget *old = ViewTags::viewWithTag(this, kRightButtonTag); old && old != this)
        delete old;
    m_rightButton = button;
    if (!button)
        return;
    ViewTags::setTag(button, kRightButtonTag);
    // The view takes ownership through the parent. The button gets its place in the next
    // layoutSubviews, which also narrows the strip, provided its width is above 0.
    button->setParent(this);
    button->show();
}

SlideSwitchView::TabButton *SlideSwitchView::tabButton(int index) const
{
    // Returns null for an index outside the list, negative ones included, so callers can pass a
    // computed index and test the result.
    return m_tabButtons.value(index);
}

// Pull-down views are kept in no list of their own; they are direct children told apart by tag.
// The result is null for an unknown index or when the tabs were built without pull-downs.
PullDownView *SlideSwitchView::pullDownView(int index) const
{
    for (QObject *child : children()) {
        auto *pull = qobject_cast<PullDownView *>(child);
        if (pull && ViewTags::tag(pull) == kFirstPullDownTag + index)
            return pull;
    }
    return nullptr;
}

void SlideSwitchView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The strip and the content follow the view's width and height.
    if (m_topScrollView && (!m_rightButton || m_rightButton->width() <= 0))
        m_topScrollView->setGeometry(0, 0, width(), kStripHeight);
    if (m_rootScrollView) {
        int open = 0;
        for (int i = 0; i < m_tabButtons.size(); ++i)
            if (PullDownView *pull = pullDownView(i); pull && pull->isShow())
                ++open;
        // An open row keeps its space after a resize: one open row moves the page area down by
        // kPullDownHeight. This happens before layoutSubviews, which takes the size of the pages
        // from the page area.
        const int top = kStripHeight + open * kPullDownHeight;
        m_rootScrollView->setGeometry(0, top, width(), std::max(0, height() - top));
    }
    layoutSubviews();
}

void SlideSwitchView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Builds the interface on first show if no resize has done so already.
    if (!m_isBuildUI)
        layoutSubviews();
}

void SlideSwitchView::layoutSubviews()
{
    // The build has to come first, as the lines below work on the pages and tabs it creates.
    if (!m_isBuildUI)
        startBuildUI();
    const int W = width();
    if (m_rightButton && m_rightButton->width() > 0) {
        const int bw = m_rightButton->width();
        // The button takes the right end and the strip the rest: 320 wide with a button of 40
        // leaves a strip of 280.
        m_rightButton->setGeometry(W - bw, 0, bw, kStripHeight);
        topScrollView()->setGeometry(0, 0, W - bw, kStripHeight);
    }
    ScrollView *root = rootScrollView();
    // Each page adds one view width, and the height of 0 leaves nothing to scroll vertically.
    root->setContentSize(QSizeF(qreal(W) * m_viewArray.size(), 0));
    for (int i = 0; i < m_viewArray.size(); ++i)
        if (ViewController *page = m_viewArray.at(i))
            page->setGeometry(i * root->width(), 0, root->width(), root->height());
    // The offset is counted in widths, so a resize makes the old one wrong: page 2 begins at 640
    // when the view is 320 wide but at 750 when it is 375. No animation, because the selected page
    // has not changed.
    root->setContentOffset(QPointF(qreal(m_tabButtonTag - kFirstTabTag) * W, 0), false);
    if (TabButton *selected = tabButton(m_tabButtonTag - kFirstTabTag))
        adjustTopScrollViewContentX(selected);
}

void SlideSwitchView::startBuildUI()
{
    // Without a data source, or with a negative count, the view is built with no tabs.
    const int n = m_dataSource ? std::max(0, m_dataSource->numberOfTabs()) : 0;
    ScrollView *root = rootScrollView();
    for (int i = 0; i < n; ++i) {
        ViewController *page = m_dataSource->slideSwitchViewOfTab(i);
        // A null page is stored too, so that page, button and pull-down indexes stay the same; its
        // tab simply has no text.
        m_viewArray.append(page);
        if (page) {
            page->setParent(root->contentView());
            page->show();
        }
    }
    // Makes one button per entry of m_viewArray, so the list must be complete by now. The delegate
    // then hears of the initial tab, as it would of a later choice.
    buildSlideButtons();
    if (m_delegate)
        m_delegate->didSelectTab(this, m_tabButtonTag - kFirstTabTag);
    m_isBuildUI = true;
}

void SlideSwitchView::buildSlideButtons()
{
    TopScrollView *strip = topScrollView();
    m_shadowImageView = new ImageView(m_shadowImage, strip->contentView());
    m_shadowImageView->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_shadowImageView->show();
    // The height without the pixel ratio, so a high-density picture does not make the marker
    // taller.
    const int markerHeight = int(m_shadowImage.deviceIndependentSize().height());
    // Three tabs fill the strip; further ones are reached by scrolling it.
    m_tabWidth = float(strip->width()) / 3.0f;
    float x = 0;
    for (int i = 0; i < m_viewArray.size(); ++i) {
        auto *button = new TabButton(strip->contentView());
        ViewTags::setTag(button, kFirstTabTag + i);
        // For a strip of 320 the edges 0, 106.67, 213.33 and 320 round to 0, 107, 213 and 320,
        // giving widths of 107, 106 and 107. Rounding each width alone would give 107 three times
        // and run past the strip.
        button->setGeometry(edge(x), 0, edge(x + m_tabWidth) - edge(x), kStripHeight);
        if (i == 0) {
            // The marker starts with the first tab's rounded width, matching the button exactly.
            m_shadowImageView->setGeometry(0, 0, edge(m_tabWidth), markerHeight);
            button->setSelected(true);
        }
        ViewController *page = m_viewArray.at(i);
        // The page's window title is read once, here, so pages need theirs before the view is
        // built.
        button->setText(page ? page->windowTitle() : QString());
        if (m_isShowPullView)
            backgroundImageWithButton(button, false);
        else
            backgroundImageWithButton(button);
        connect(button, &QAbstractButton::clicked, this, [this, button] { selectTopButton(button); });
        button->show();
        m_tabButtons.append(button);

        if (m_isShowPullView) {
            const QStringList items = m_dataSource ? m_dataSource->pullDownItemsAtIndex(i) : QStringList();
            // The row starts hidden with no size at the top; showPullView lets it grow from there.
            auto *pull = new PullDownView(QRectF(kPullDownMargin, 0, 0, 0).toRect(), items, this);
            pull->hide();
            ViewTags::setTag(pull, kFirstPullDownTag + i);
            pull->setDelegate(this);
        }
        x += m_tabWidth;
    }
    // Uses the unrounded sum of the tab widths, so four tabs on a strip 300 wide make 400 of
    // content and the strip can scroll.
    strip->setContentSize(QSizeF(x, kStripHeight));
}

// Moves a view to a frame over the given time and then runs done. If a newer call stops the move
// early, finished is not emitted and the older done never runs.
void SlideSwitchView::animateFrame(QWidget *view, const QRect &frame, int ms, std::function<void()> done)
{
    // A newer move of the same view replaces one still under way.
    for (auto *running : view->findChildren<QPropertyAnimation *>(QLatin1String(kFrameAnimation),
                                                                   Qt::FindDirectChildrenOnly))
        running->stop();
    // With no duration the frame is set and done runs before this method returns, so callers must
    // have their state ready before the call.
    if (ms <= 0) {
        view->setGeometry(frame);
        if (done)
            done();
        return;
    }
    // No start value is given, so the move begins at the view's current geometry, even in the
    // middle of an interrupted one.
    auto *move = new QPropertyAnimation(view, "geometry", view);
    move->setObjectName(QLatin1String(kFrameAnimation));
    move->setDuration(ms);
    move->setEndValue(frame);
    if (done)
        connect(move, &QPropertyAnimation::finished, this, std::move(done));
    move->start(QAbstractAnimation::DeleteWhenStopped);
}

// Common end of taps and swipes. A tap on the current tab toggles its pull-down row and goes no
// further, because the button is already selected; another tab moves the selection and the marker.
void SlideSwitchView::selectTopButton(TabButton *button)
{
    if (!button)
        return;
    adjustTopScrollViewContentX(button);
    const int tag = ViewTags::tag(button);
    if (tag == m_tabButtonTag) {
        if (m_isShowPullView)
            showPullDownView(tag - kFirstTabTag, true);
    } else {
        // The previous button is looked up before the tag is overwritten, as the tag is what leads
        // to it.
        if (TabButton *previous = tabButton(m_tabButtonTag - kFirstTabTag))
            previous->setSelected(false);
        m_tabButtonTag = tag;
        if (m_isShowPullView)
            showPullDownView(tag - kFirstTabTag, false);
    }
    if (button->isSelected())
        return;
    button->setSelected(true);
    const QRect marker(button->x(), 0, button->width(), int(m_shadowImage.deviceIndependentSize().height()));
    QPointer<SlideSwitchView> self(this);
    // Pages and delegate wait for the marker. Tapping tab 1 and then tab 2 while the marker is
    // still moving stops the first move, so only tab 2 is shown and reported.
    animateFrame(m_shadowImageView, marker, Animations::duration(kMarkerMs), [self, tag] {
        if (!self)
            return;
        // After a swipe the pages already rest where they should, so only a tap has to move them.
        // The move is not animated.
        if (!self->m_isRootScroll)
            self->rootScrollView()->setContentOffset(QPointF(qreal(tag - kFirstTabTag) * self->width(), 0), false);
        // Cleared before the delegate is called, so that a tab it selects in turn does move the
        // pages.
        self->m_isRootScroll = false;
        if (self->m_delegate)
            self->m_delegate->didSelectTab(self, tag - kFirstTabTag);
    });
}

void SlideSwitchView::adjustTopScrollViewContentX(TabButton *button)
{
    TopScrollView *strip = topScrollView();
    // With view and strip 300 wide and tabs of 100, the tab at 300 lies out of sight at offset 0:
    // 300 is more than 200, so the offset becomes 300 - 200 = 100. From there the tab at 0 would
    // sit at -100, so choosing it sets the offset back to 0.
    QPointF offset = strip->contentOffset();
    // Bring the button's right edge in first, then its left edge.
    if (button->x() - offset.x() > width() - button->width())
        offset = QPointF(button->x() - (strip->width() - button->width()), 0);
    if (button->x() - offset.x() < 0)
        offset = QPointF(button->x(), 0);
    // Skips the scroll when the tab is already in full view.
    if (offset != strip->contentOffset())
        strip->setContentOffset(offset, true);
}

void SlideSwitchView::rootScrollViewDidEndDecelerating()
{
    // The page index is the offset divided by the width, cut to a whole number: 640 at width 320
    // is page 2, and 639 would still be page 1.
    const qreal W = width();
    // A view without width shows the first page.
    const int index = W > 0 ? int(qreal(int(rootScrollView()->contentOffset().x())) / W) : 0;
    const int tag = kFirstTabTag + index;
    // Dragging back to the same page must stop here, because selectTopButton treats the current
    // tab as a second tap and would toggle its pull-down row.
    if (tag == m_tabButtonTag)
        return;
    TabButton *button = tabButton(index);
    if (!button)
        return;
    // Set before the call, since the marker's callback reads it and runs within the call when the
    // duration is 0.
    m_isRootScroll = true;
    selectTopButton(button);
}

void SlideSwitchView::rootScrollViewHandlePan(PanGestureRecognizer *pan)
{
    if (!m_delegate)
        return;
    ScrollView *root = rootScrollView();
    const qreal x = root->contentOffset().x();
    // The delegate gets the pan only at the outer pages: with three pages of 320 that means an
    // offset of 0 or less, or of 640 and more. A single page meets both conditions and reports the
    // left edge.
    if (x <= 0)
        m_delegate->panLeftEdge(this, pan);
    else if (x >= root->contentSize().width() - root->width())
        m_delegate->panRightEdge(this, pan);
}

// For the current tab this toggles the row. For another tab it acts only if a row is open: that
// one closes and the new tab's row opens.
void SlideSwitchView::showPullDownView(int index, bool isSameView)
{
    // Counted before the loop below, which changes the open state of the rows as it goes.
    bool noneOpen = true;
    for (int i = 0; i < m_tabButtons.size(); ++i)
        if (PullDownView *pull = pullDownView(i); pull && pull->isShow())
            noneOpen = false;
    // Another tab while no row is open opens none.
    const bool leaveClosed = !isSameView && noneOpen;
    for (int i = 0; i < m_tabButtons.size(); ++i) {
        PullDownView *pull = pullDownView(i);
        // There are no rows when the tabs were built without pull-downs.
        if (!pull)
            continue;
        if (i == index && !leaveClosed) {
            if (pull->isShow())
                hiddenPullView(pull, index);
            else
                showPullView(pull, index);
        } else if (pull->isShow()) {
            hiddenPullView(pull, i);
        }
    }
}

void SlideSwitchView::showPullView(PullDownView *pullView, int index)
{
    // Set before the moves start, so the end of an earlier closing move finds the row open and
    // does not hide it.
    pullView->setIsShow(true);
    const int ms = Animations::duration(kPullDownMs);
    ScrollView *root = rootScrollView();
    // The page area starts one row lower and loses the same height, but not below 0 in a very low
    // view.
    const QRect rootFrame(0, kStripHeight + kPullDownHeight, width(), std::max(0, height() - kStripHeight - kPullDownHeight));
    animateFrame(root, rootFrame, ms);
    const int stripBottom = topScrollView()->y() + topScrollView()->height();
    pullView->setIndex(index);
    pullView->show();
    // The row and the page area are siblings, so the row is brought to the front to stay visible
    // while the pages are still moving down.
    pullView->raise();
    animateFrame(pullView, QRectF(kPullDownMargin, stripBottom, width() - 2 * kPullDownMargin, kPullDownHeight).toRect(), ms);
    // Turns the tab's picture to its open state; hiddenPullView turns it back.
    if (TabButton *button = tabButton(index)) {
        if (m_isShowPullView)
            backgroundImageWithButton(button, true);
        else
            backgroundImageWithButton(button);
    }
}

void SlideSwitchView::hiddenPullView(PullDownView *pullView, int index)
{
    // The flag changes at once, so isShow() tells whether the row is meant to be open, not whether
    // it is still visible during the move.
    pullView->setIsShow(false);
    const int ms = Animations::duration(kPullDownMs);
    const QRect rootFrame(0, kStripHeight, width(), std::max(0, height() - kStripHeight));
    animateFrame(rootScrollView(), rootFrame, ms);
    // The row may be destroyed before the move ends, so the callback checks a guarded pointer.
    QPointer<PullDownView> pull(pullView);
    animateFrame(pullView, QRectF(kPullDownMargin, 0, 0, 0).toRect(), ms, [pull] {
        // Unless it was opened again meanwhile.
        if (pull && !pull->isShow())
            pull->hide();
    });
    if (TabButton *button = tabButton(index)) {
        if (m_isShowPullView)
            backgroundImageWithButton(button, false);
        else
            backgroundImageWithButton(button);
    }
}

// Picks the pair of pictures for a tab with a pull-down row: the first tab gives "left_up_n" and
// "left_up_h" when open, "left_down_n" and "left_down_h" when closed.
void SlideSwitchView::backgroundImageWithButton(TabButton *button, bool isUp)
{
    const QString part = tabPicturePart(ViewTags::tag(button) - kFirstTabTag, true);
    // From the fourth tab on there are no pictures; empty names make the button paint its plain
    // background.
    if (part.isEmpty()) {
        button->setBackgroundImages(QString(), QString());
        return;
    }
    const QString state = isUp ? QStringLiteral("up_") : QStringLiteral("down_");
    button->setBackgroundImages(part + state + QLatin1Char('n'), part + state + QLatin1Char('h'));
}

// The pair for tabs without pull-down rows, with no open or closed state in the name: the second
// tab gives "message_middle_n" and "message_middle_h".
void SlideSwitchView::backgroundImageWithButton(TabButton *button)
{
    const QString part = tabPicturePart(ViewTags::tag(button) - kFirstTabTag, false);
    if (part.isEmpty()) {
        button->setBackgroundImages(QString(), QString());
        return;
    }
    button->setBackgroundImages(part + QLatin1Char('n'), part + QLatin1Char('h'));
}

// Passes the chosen index on to the delegate, if there is one, and leaves the row open or closed
// as it is.
void SlideSwitchView::chooseButtonItem(int index)
{
    if (m_delegate)
        m_delegate->selectPullDownButton(index);
}
