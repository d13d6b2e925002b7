/*
 * Builds the panel once, in the constructor: a paging scroll area on top and the page indicator in
 * the strip below it. Scrolling moves the indicator, and a press on a page arrives in
 * didSelectFace and goes on to the panel's delegate unchanged.
 */
#include "messaging/ZBMessageManagerFaceView.h"

#include "platform/PageControl.h"
#include "platform/ScrollView.h"

#include <cmath>

ZBMessageManagerFaceView::ZBMessageManagerFaceView(const QRect &frame, QWidget *parent)
    : QWidget(parent)
{
    // Has to come before setup(), which works out its children's places from the widget's size.
    setGeometry(frame);
    setup();
}

void ZBMessageManagerFaceView::setup()
{
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(248, 248, 248));
    setPalette(palette);

    const int w = width();
    const int pageHeight = height() - kIndicatorHeight;
    m_scrollView = new ScrollView(this);
    m_scrollView->setGeometry(0, 0, w, pageHeight);
    m_scrollView->setPagingEnabled(true);
    m_scrollView->setShowsHorizontalScrollIndicator(false);
    // The pages stand side by side: at a width of 320 the content is 1920 wide and page 2 starts
    // at x = 640.
    m_scrollView->setContentSize(QSizeF(kPages * w, pageHeight));
    connect(m_scrollView, &ScrollView::didScroll, this, [this]() { scrollViewDidScroll(m_scrollView); });

    for (int i = 0; i < kPages; ++i) {
        auto *page = new ZBFaceView(QRect(i * w, 0, w, pageHeight), i, m_scrollView->contentView());
        page->setDelegate(this);
        m_pages.append(page);
    }

    m_pageControl = new PageControl(this);
    m_pageControl->setGeometry(0, pageHeight, w, kIndicatorHeight);
    m_pageControl->setNumberOfPages(kPages);
    m_pageControl->setCurrentPage(0);
    m_pageControl->setPageIndicatorTintColor(QColor(170, 170, 170));
    m_pageControl->setCurrentPageIndicatorTintColor(QColor(128, 128, 128));
}

void ZBMessageManagerFaceView::scrollViewDidScroll(ScrollView *scrollView)
{
    if (!scrollView || scrollView->width() <= 0)
        return;
    // Whole pages passed, cut toward zero.
    const int page = int(std::trunc(scrollView->contentOffset().x() / scrollView->width()));
    // At a width of 320 an offset of 639 gives 1.99, cut to page 1, so the indicator moves on only
    // when the next page is fully reached. An offset of -100 still gives page 0.
    m_pageControl->setCurrentPage(page);
}

void ZBMessageManagerFaceView::didSelectFace(const std::optional<QString> &faceStr, bool isDelete)
{
    if (m_delegate)
        m_delegate->sendTheFaceStr(faceStr, isDelete);
}
