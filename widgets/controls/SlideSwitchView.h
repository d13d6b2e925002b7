// No screen uses this slide switch view; it is kept as a building block.
#pragma once

#include "widgets/controls/PullDownView.h"

#include <QAbstractButton>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

class ImageView;
class PanGestureRecognizer;
class ScrollView;
class SlideSwitchView;
class TopScrollView;
class ViewController;

// Supplies the slide switch view's pages (each a screen, whose view is the page and
// whose window title is its tab's title) and, with pull-downs on, each tab's choices.
class SlideSwitchViewDataSource
{
public:
    virtual ~SlideSwitchViewDataSource() = default;
    virtual int numberOfTabs() = 0;
    virtual ViewController *slideSwitchViewOfTab(int index) = 0;
    // Asked only when the view shows pull-downs.
    virtual QStringList pullDownItemsAtIndex(int index)
    {
        Q_UNUSED(index)
        return {};
    }
};

// Told of the slide switch view's selections and of drags past its ends.
class SlideSwitchViewDelegate
{
public:
    virtual ~SlideSwitchViewDelegate() = default;
    // After the first build (the selected tab) and after each selection.
    virtual void didSelectTab(SlideSwitchView *view, int index) { Q_UNUSED(view) Q_UNUSED(index) }
    // A drag on the pages while they are at their left end, or at or past their right end.
    virtual void panLeftEdge(SlideSwitchView *view, PanGestureRecognizer *pan) { Q_UNUSED(view) Q_UNUSED(pan) }
    virtual void panRightEdge(SlideSwitchView *view, PanGestureRecognizer *pan) { Q_UNUSED(view) Q_UNUSED(pan) }
    // A choice of a pull-down row (0 for the first).
    virtual void selectPullDownButton(int index) { Q_UNUSED(index) }
};

// Pages side by side under a strip of tabs: a tap on a tab brings its page, a swipe
// across the pages selects the tab of the page it stops on. A marker picture lies
// behind the selected tab. With pull-downs on, tapping the selected tab again drops
// its row of choices under the strip (and tapping it once more closes it); tapping
// another tab while a row is open moves the open row there.
// The tabs and pages are built once, at the first layout, from the data source.
class SlideSwitchView : public QWidget, public PullDownViewDelegate
{
    Q_OBJECT
public:
    // A tab button, drawn by its background pictures, colour and title.
    class TabButton : public QAbstractButton
    {
    public:
        explicit TabButton(QWidget *parent = nullptr);
        bool isSelected() const { return m_selected; }
        void setSelected(bool selected);
        // The pictures for the plain and the selected state; empty names for none.
        void setBackgroundImages(const QString &normal, const QString &selected);
        QString normalImage() const { return m_normalImage; }
        QString selectedImage() const { return m_selectedImage; }

    protected:
        void paintEvent(QPaintEvent *event) override;

    private:
        bool m_selected = false;
        QString m_normalImage;
        QString m_selectedImage;
    };

    static constexpr int kStripHeight = 44;
    static constexpr int kFirstTabTag = 2000;
    static constexpr int kFirstPullDownTag = 3000;
    static constexpr int kRightButtonTag = 1000;
    static constexpr int kPullDownHeight = 36;
    static constexpr qreal kPullDownMargin = 7.5;
    static constexpr int kMarkerMs = 100;
    static constexpr int kPullDownMs = 250;

    explicit SlideSwitchView(QWidget *parent = nullptr);

    SlideSwitchViewDataSource *dataSource() const { return m_dataSource; }
    void setDataSource(SlideSwitchViewDataSource *dataSource) { m_dataSource = dataSource; }
    SlideSwitchViewDelegate *delegate() const { return m_delegate; }
    void setDelegate(SlideSwitchViewDelegate *delegate) { m_delegate = delegate; }
    bool isShowPullView() const { return m_isShowPullView; }
    void setIsShowPullView(bool on) { m_isShowPullView = on; }
    QImage shadowImage() const { return m_shadowImage; }
    void setShadowImage(const QImage &image) { m_shadowImage = image; }
    QAbstractButton *rightButton() const { return m_rightButton; }
    // Puts the button at the right end of the strip (tag 1000), replacing any other.
    void setRightButton(QAbstractButton *button);

    QList<QPointer<ViewController>> viewArray() const { return m_viewArray; }
    ScrollView *rootScrollView();
    TopScrollView *topScrollView();
    ImageView *shadowImageView() const { return m_shadowImageView; }
    int tabButtonTag() const { return m_tabButtonTag; }
    bool isBuildUI() const { return m_isBuildUI; }
    bool isRootScroll() const { return m_isRootScroll; }
    // The width every tab gets: a third of the strip, in single precision.
    float tabWidth() const { return m_tabWidth; }
    TabButton *tabButton(int index) const;
    PullDownView *pullDownView(int index) const;

    // Builds on the first pass, then places the right button, the pages and the
    // content at the selected tab.
    void layoutSubviews();
    void selectTopButton(TabButton *button);
    void adjustTopScrollViewContentX(TabButton *button);
    void showPullDownView(int index, bool isSameView);
    void showPullView(PullDownView *pullView, int index);
    void hiddenPullView(PullDownView *pullView, int index);
    void backgroundImageWithButton(TabButton *button, bool isUp);
    void backgroundImageWithButton(TabButton *button);
    void rootScrollViewHandlePan(PanGestureRecognizer *pan);
    // The content came to rest after a drag: select the tab of its page.
    void rootScrollViewDidEndDecelerating();

    void chooseButtonItem(int index) override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void startBuildUI();
    void buildSlideButtons();
    // Moves a view to a frame, in `ms` (at once when animations are off), then runs `done`.
    void animateFrame(QWidget *view, const QRect &frame, int ms, std::function<void()> done = {});

    SlideSwitchViewDataSource *m_dataSource = nullptr;
    SlideSwitchViewDelegate *m_delegate = nullptr;
    bool m_isShowPullView = false;
    QList<QPointer<ViewController>> m_viewArray;
    ScrollView *m_rootScrollView = nullptr;
    TopScrollView *m_topScrollView = nullptr;
    QImage m_shadowImage;
    QPointer<QAbstractButton> m_rightButton;
    int m_tabButtonTag = kFirstTabTag;
    ImageView *m_shadowImageView = nullptr;
    bool m_isBuildUI = false;
    bool m_isRootScroll = false;
    bool m_rootDragging = false;
    float m_tabWidth = 0;
    QList<TabButton *> m_tabButtons;
};
